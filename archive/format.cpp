/*
 * Reads archive records of either layout into fields widened to 64 bits, and checks stored code
 * pages. Each reader copies the record's bytes out with memcpy, so a record may sit at any
 * address.
 */
#include "archive/format.h"

#include "platform/char_walk.h"

namespace arc {

// Takes the full 64-bit stored value: a version-6 value of 2^32 + 932 has its upper bits set,
// matches no case and is refused rather than cut down to 932.
bool is_accepted_code_page(std::uint64_t code_page) {
    switch (code_page) {
        case 932:
        case 936:
        case 949:
        case 950:
        case 1200:
        case 1201:
        case 1252:
        case 32764:
        case 32766:
        case 32767:
        case 65001:
            return true;
        default:
            return false;
    }
}

std::size_t code_unit_size(int code_page) { return static_cast<std::size_t>(GetCharCodeFormatUnitSize(code_page)); }

FileFields read_file_record(const void* record, int version) {
    FileFields fields{};
    if (version >= 6) {
        ARCHIVE_FILEHEAD head;
        std::memcpy(&head, record, sizeof head);
        fields.name_offset = head.NameOffset;
        fields.attributes = head.Attributes;
        fields.data_offset = head.DataOffset;
        fields.original_size = head.OriginalSize;
        // An all-ones StoredSize marks an uncompressed entry, whose stored length is then
        // OriginalSize.
        fields.compressed = head.StoredSize != uncompressed_v6;
        fields.stored_size = fields.compressed ? head.StoredSize : head.OriginalSize;
        return fields;
    }
    ARCHIVE_FILEHEAD_VER5 head{};
    // Fills a zero-initialised head with only the record's own length, so a 40-byte record of
    // versions 0 and 1 leaves StoredSize at 0 instead of reading past the record.
    std::memcpy(&head, record, file_record_size(version));
    fields.name_offset = head.NameOffset;
    fields.attributes = head.Attributes;
    fields.data_offset = head.DataOffset;
    fields.original_size = head.OriginalSize;
    // Versions below 2 never count as compressed: a version-1 record gives compressed false and
    // stored_size equal to OriginalSize.
    fields.compressed = version >= first_stored_size_version && head.StoredSize != uncompressed_v5;
    fields.stored_size = fields.compressed ? head.StoredSize : head.OriginalSize;
    return fields;
}

DirectoryFields read_directory_record(const void* record, int version) {
    if (version >= 6) {
        ARCHIVE_DIRECTORY directory;
        std::memcpy(&directory, record, sizeof directory);
        // The root's parent is the all-ones value of its layout, so is_root_parent is tested
        // against the 32-bit or the 64-bit form according to the version.
        return {directory.ParentOffset, directory.FileCount, directory.FirstFileOffset,
                directory.ParentOffset == root_parent_v6};
    }
    ARCHIVE_DIRECTORY_VER5 directory;
    std::memcpy(&directory, record, sizeof directory);
    return {directory.ParentOffset, directory.FileCount, directory.FirstFileOffset,
            directory.ParentOffset == root_parent_v5};
}

}  // namespace arc
