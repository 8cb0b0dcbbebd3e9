/*
 * Public entry points that keep archives open by path or by memory image between calls. Each path
 * is converted to UTF-16, made a full path and looked up in, or opened into, the shared
 * ArchiveDirData table by slot. ArchivePreLoad and ArchiveSetMemImage keep the use taken by the
 * open as a hold counted in HoldCounter. ArchiveRelease and ArchiveReleaseMemImage give one hold
 * back and then close idle archives. ArchiveCheckFile opens, queries and releases within one call,
 * so it leaves no hold.
 */
#include "archive/preload.h"

#include "archive/dir.h"
#include "archive/full_path.h"
#include "platform/charcode.h"

namespace {

// The full path of a char-format path and, when `spelled` is given, the same
// path as it was spelled (arc::convert_full_path_spelled), by which the disk
// is asked for the file first; false when it cannot be converted whole (a
// cut name would stand for another archive).
bool prepare_path(const char* path, char16_t* full, char16_t* spelled = nullptr) {
    _SET_DEFAULT_CHARCODEFORMAT();
    char16_t wide[arc::full_path_units];
    // A null path, or one whose conversion to UTF-16 fails, is refused before any full path is
    // formed.
    if (path == nullptr || ConvString(path, platform::char_code_format(), reinterpret_cast<char*>(wide), sizeof wide,
                                      KIT_CHARCODEFORMAT_UTF16LE) < 0)
        return false;
    if (spelled != nullptr)
        arc::convert_full_path_spelled(wide, full, spelled);
    else
        ARC_DIR_ConvertFullPath(wide, full, arc::full_path_bytes);
    // An empty full path counts as a failure.
    return full[0] != 0;
}

// Takes a use that the caller keeps as a hold.
int hold(int slot) {
    // A failed open (slot -1) passes through as -1, and no counter is touched.
    if (slot == -1) return -1;
    ++ArchiveDirData.Archive[slot]->HoldCounter;
    return 0;
}

// Gives back one hold, if the entry has one, then closes idle archives.
void release_hold(int slot) {
    ARCHIVE_TABLE_ENTRY* entry = arc::archive_entry(slot);
    // An entry with no hold gives back no use; the close of idle archives still runs.
    if (entry->HoldCounter > 0) {
        --entry->HoldCounter;
        arc::release_archive_use(slot);
    }
    ARC_DIR_CloseWaitArchive();
}

}  // namespace

int ARC_DIR_GetArchive(const char16_t* full_path, void* image) {
    const auto& d = ArchiveDirData;
    // The loop stops once ArchiveNum live entries have been seen, so empty slots after the last
    // live one are not visited.
    for (int slot = 0, seen = 0; slot < arc::archive_table_size && seen < d.ArchiveNum; ++slot) {
        const ARCHIVE_TABLE_ENTRY* entry = d.Archive[slot];
        if (entry == nullptr) continue;
        ++seen;
        if (full_path != nullptr) {
            // When a path is given, images are never compared.
            if (_WCSCMP(entry->Path, full_path) == 0) return slot;
            continue;
        }
        const ARCHIVE& archive = entry->Archive;
        // For a copied image, the caller's original pointer is matched, not the archive's copy.
        const void* source = archive.MemImageCopyFlag ? archive.SourceMemImage : archive.MemImage;
        if (image != nullptr && source == image) return slot;
    }
    // With both arguments null, no slot matches.
    return -1;
}

int ArchivePreLoad(const char* path, int async_flag) {
    char16_t full[arc::full_path_units];
    char16_t spelled[arc::full_path_units];
    if (!prepare_path(path, full, spelled)) return -1;
    return hold(arc::open_archive_file_spelled(full, spelled, 1, async_flag));
}

int ArchiveCheckIdle(const char* path) {
    char16_t full[arc::full_path_units];
    if (!prepare_path(path, full)) return 0;
    int slot = ARC_DIR_GetArchive(full, nullptr);
    if (slot == -1) return 0;
    return ARC_CheckIdle(&ArchiveDirData.Archive[slot]->Archive);
}

int ArchiveRelease(const char* path) {
    char16_t full[arc::full_path_units];
    if (!prepare_path(path, full)) return 0;
    int slot = ARC_DIR_GetArchive(full, nullptr);
    if (slot != -1) release_hold(slot);
    // Returns 0 whether or not the archive was found.
    return 0;
}

int ArchiveCheckFile(const char* archive_path, const char* file_path) {
    char16_t full[arc::full_path_units];
    char16_t spelled[arc::full_path_units];
    if (file_path == nullptr) return 0;
    if (!prepare_path(archive_path, full, spelled)) return -1;
    int slot = arc::open_archive_file_spelled(full, spelled, 0, 0);
    if (slot == -1) return -1;
    int found = ARC_GetFileInfo(&ArchiveDirData.Archive[slot]->Archive, platform::char_code_format(), file_path,
                                nullptr, nullptr);
    // The use taken by the open is given back before returning, so the check leaves no hold.
    arc::release_archive_use(slot);
    return found != -1 ? 1 : 0;
}

int ArchiveSetMemImage(void* image, int size, const char* path, int copy_flag, int read_only_flag) {
    char16_t full[arc::full_path_units];
    if (image == nullptr || !prepare_path(path, full)) return -1;
    return hold(ARC_DIR_OpenArchive(full, image, size, copy_flag, read_only_flag, -1, 0, 0));
}

int ArchiveReleaseMemImage(void* image) {
    if (image == nullptr) return 0;
    int slot = ARC_DIR_GetArchive(nullptr, image);
    if (slot != -1) release_hold(slot);
    return 0;
}
