// The stream-function table and the archive switches.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "archive/dir.h"
#include "archive/find.h"
#include "archive/stream_table.h"
#include "platform/file.h"
#include "platform/instruments.h"
#include "tests/archive/dir_fixture.h"

namespace {

// True only when all 13 slots of the wide table hold the ARC_DIR_ functions; a table that differs
// in even one slot fails.
bool holds_archive_set(const tagSTREAMDATASHREDTYPE2W& t) {
    return t.Open == ARC_DIR_Open && t.Close == ARC_DIR_Close && t.Tell == ARC_DIR_Tell && t.Seek == ARC_DIR_Seek &&
           t.Read == ARC_DIR_Read && t.Eof == ARC_DIR_Eof && t.IdleCheck == ARC_DIR_IdleCheck &&
           t.ChDir == ARC_DIR_ChDir && t.GetDir == ARC_DIR_GetDir && t.GetDirS == ARC_DIR_GetDirS &&
           t.FindFirst == ARC_DIR_FindFirst && t.FindNext == ARC_DIR_FindNext && t.FindClose == ARC_DIR_FindClose;
}

// The same test for the ReadOnlyFileAccess set; a mixed table passes neither check.
bool holds_plain_set(const tagSTREAMDATASHREDTYPE2W& t) {
    return t.Open == ReadOnlyFileAccessOpen && t.Close == ReadOnlyFileAccessClose && t.Tell == ReadOnlyFileAccessTell &&
           t.Seek == ReadOnlyFileAccessSeek && t.Read == ReadOnlyFileAccessRead && t.Eof == ReadOnlyFileAccessEof &&
           t.IdleCheck == ReadOnlyFileAccessIdleCheck && t.ChDir == ReadOnlyFileAccessChDir &&
           t.GetDir == ReadOnlyFileAccessGetDir && t.GetDirS == ReadOnlyFileAccessGetDirS &&
           t.FindFirst == ReadOnlyFileAccessFindFirst && t.FindNext == ReadOnlyFileAccessFindNext &&
           t.FindClose == ReadOnlyFileAccessFindClose;
}

// An idle check that always answers 1, used only to mark one slot of a caller's table.
int idle_always(std::uintptr_t) { return 1; }

// Each test case runs in its own process, so this case sees the start state: the archive set is
// installed, the default flag is 1 and NotUseArchive is 0.
TEST(StreamTable, ArchiveSetIsInstalledFromTheStart) {
    EXPECT_TRUE(holds_archive_set(StreamFunctionW));
    EXPECT_EQ(GetStreamFunctionDefault(), 1);
    EXPECT_EQ(NotUseArchive, 0);
}

// Turning archives off swaps in the plain set and sets NotUseArchive to 1, while the table still
// counts as the default. Any non-zero value turns them back on, and 5 while already on changes
// nothing.
TEST(StreamTable, UseArchiveFlagSwapsTheDefaultSet) {
    EXPECT_EQ(SetUseArchiveFlag(0), 0);
    EXPECT_EQ(NotUseArchive, 1);
    EXPECT_TRUE(holds_plain_set(StreamFunctionW));
    EXPECT_EQ(GetStreamFunctionDefault(), 1);
    EXPECT_EQ(SetUseArchiveFlag(1), 0);
    EXPECT_TRUE(holds_archive_set(StreamFunctionW));
    EXPECT_EQ(SetUseArchiveFlag(5), 0);  // already on: nothing changes
    EXPECT_EQ(NotUseArchive, 0);
    EXPECT_TRUE(holds_archive_set(StreamFunctionW));
}

// Once a caller's table is installed the default flag is 0, and switching archives off leaves its
// slots alone (Open stays ARC_DIR_Open). Passing null to either installer puts back the plain set,
// since archives are now off.
TEST(StreamTable, CallersTableSurvivesTheSwitch) {
    tagSTREAMDATASHREDTYPE2W mine = StreamFunctionW;
    mine.IdleCheck = idle_always;  // differs in one slot only
    ChangeStreamFunctionW(&mine);
    EXPECT_EQ(GetStreamFunctionDefault(), 0);
    SetUseArchiveFlag(0);
    EXPECT_EQ(NotUseArchive, 1);
    EXPECT_EQ(StreamFunctionW.IdleCheck, idle_always);
    EXPECT_EQ(StreamFunctionW.Open, ARC_DIR_Open);
    ChangeStreamFunctionW(nullptr);
    EXPECT_TRUE(holds_plain_set(StreamFunctionW));
    ChangeStreamFunction(nullptr);
    EXPECT_TRUE(holds_plain_set(StreamFunctionW));
}

// A caller's char-path table that records what the adapters hand it.
std::string seen_path;
// What char_get_dir_s copies out; each test sets it before use.
std::string reported_directory;

// Records the char path the adapter produced and returns 77 as the handle.
std::uintptr_t char_open(const char* path, int, int, int) {
    seen_path = path;
    return 77;
}
int char_close(std::uintptr_t handle) { return handle == 77 ? 0 : -1; }
// Copies at most size bytes and then forces a terminator at size - 1, so a long directory comes
// back cut to size - 1 bytes.
int char_get_dir_s(char* buffer, std::uint32_t size) {
    std::strncpy(buffer, reported_directory.c_str(), size);
    buffer[size - 1] = 0;
    return 0;
}
// Records the pattern and reports one UTF-8-named file of 42 bytes under find handle 5.
std::uintptr_t char_find_first(const char* pattern, tagFILEINFO* info) {
    seen_path = pattern;
    std::strcpy(info->Name, "\xE8\xA8\xAD\xE5\xAE\x9A.ini");  // 設定.ini
    info->DirFlag = 0;
    info->Size = 42;
    return 5;
}

// Only four slots are filled, yet every wide slot holds a StreamTCHAR_ adapter. The adapters hand
// the wide path on as the same characters in UTF-8 and bring FindFirst's UTF-8 name back as
// UTF-16.
TEST(StreamTable, CharTableIsReachedThroughTheAdapters) {
    tagSTREAMDATASHREDTYPE2 mine = {};
    mine.Open = char_open;
    mine.Close = char_close;
    mine.GetDirS = char_get_dir_s;
    mine.FindFirst = char_find_first;
    ChangeStreamFunction(&mine);
    EXPECT_EQ(StreamFunctionW.Open, StreamTCHAR_Open);
    EXPECT_EQ(StreamFunctionW.FindClose, StreamTCHAR_FindClose);
    EXPECT_EQ(GetStreamFunctionDefault(), 0);

    EXPECT_EQ(StreamFunctionW.Open(u"image/\u8a2d\u5b9a.png", 0, 1, 0), 77u);
    EXPECT_EQ(seen_path, "image/\xE8\xA8\xAD\xE5\xAE\x9A.png");
    EXPECT_EQ(StreamFunctionW.Close(77), 0);

    tagFILEINFOW info{};
    EXPECT_EQ(StreamFunctionW.FindFirst(u"*.ini", &info), 5u);
    EXPECT_EQ(std::u16string(info.Name), u"\u8a2d\u5b9a.ini");
    EXPECT_EQ(info.Size, 42u);
    // Empty slots answer as failures instead of calling through null.
    EXPECT_EQ(StreamFunctionW.Tell(77), -1);
    EXPECT_EQ(StreamFunctionW.FindNext(5, &info), -1);
}

// The directory is 3001 bytes long. GetDir takes no size and writes at most 1024 units: a
// terminator at 1023, with 1024 untouched. GetDirS receives sizeof small, which is 8 bytes, or 4
// units, and returns "/dd": 3 units plus the terminator.
TEST(StreamTable, GetDirAdapterWritesNoMoreThan1024Units) {
    reported_directory = "/" + std::string(3000, 'd');
    tagSTREAMDATASHREDTYPE2 mine = {};
    mine.GetDirS = char_get_dir_s;
    ChangeStreamFunction(&mine);
    char16_t buffer[1100];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    StreamFunctionW.GetDir(buffer);
    EXPECT_EQ(buffer[1023], 0);
    EXPECT_EQ(buffer[1024], u'#');
    char16_t small[4];
    StreamFunctionW.GetDirS(small, sizeof small);
    EXPECT_EQ(std::u16string(small), u"/dd");
}

// probe_ending is the tail of the archive probe that follows D:\Work.
struct ExtensionCase {
    const char* name;
    std::string extension;
    bool null;
    std::u16string probe_ending;  // of the probe for image/
};

// Empty, null and 64-unit extensions fall back to ARC, while 63 units are kept. A leading dot
// gives two dots, case is kept as given, and UTF-8 becomes its UTF-16 character.
const ExtensionCase extension_cases[] = {
    {"plain", "dat", false, u"\\App\\image.dat"},
    {"empty_is_arc", "", false, u"\\App\\image.ARC"},
    {"null_is_arc", "", true, u"\\App\\image.ARC"},
    {"with_dot", ".dat", false, u"\\App\\image..dat"},
    {"mixed_case_kept", "Dat", false, u"\\App\\image.Dat"},
    {"units_63_kept", std::string(63, 'e'), false, u"\\App\\image." + std::u16string(63, u'e')},
    {"units_64_is_arc", std::string(64, 'e'), false, u"\\App\\image.ARC"},
    {"non_ascii", "\xE8\xA8\xAD", false, u"\\App\\image.\u8a2d"},
};

void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.name; }

// In a folder of its own, so that no loose image/x.png can be found.
class Extension : public arc::test::DirFolder, public testing::WithParamInterface<ExtensionCase> {};

TEST_P(Extension, NamesTheProbes) {
    const platform::test::ReportedCurrentDirectory reported(u"D:\\Work\\App");
    // Setting "xyz" first shows that a case's empty or null extension replaces an earlier value
    // rather than leaving it in place.
    SetArchiveExtension("xyz");  // replaced by the case's
    SetArchiveExtension(GetParam().null ? nullptr : GetParam().extension.c_str());
    platform::test::PlainOpenRecorder recorder;
    // Nothing exists, so the open fails with 0. The recorder sees five plain opens: the fourth is
    // the archive probe in the current folder, spelled as the directory and the path give it, and
    // with priority 0 the loose file comes last.
    EXPECT_EQ(ARC_DIR_Open(u"image/x.png", 0, 1, 0), 0u);
    std::vector<std::u16string> paths = recorder.paths();
    ASSERT_EQ(paths.size(), 5u);
    // The disk is asked for the name as the directory and the path spell it.
    EXPECT_EQ(paths[3], u"D:\\Work" + GetParam().probe_ending);
    EXPECT_EQ(paths[4], u"image/x.png");
}

INSTANTIATE_TEST_SUITE_P(Cases, Extension, testing::ValuesIn(extension_cases),
                         [](const testing::TestParamInfo<ExtensionCase>& info) {
                             return std::string(info.param.name);
                         });

using Switches = arc::test::DirFolder;

TEST_F(Switches, PriorityNonZeroTriesTheLooseFileFirst) {
    const platform::test::ReportedCurrentDirectory reported(u"D:\\Work\\App");
    SetArchiveExtension("dat");
    for (int priority : {1, -1}) {
        SetArchivePriority(priority);
        EXPECT_EQ(ArchiveDirData.ArchivePriority, priority);
        platform::test::PlainOpenRecorder recorder;
        ARC_DIR_Open(u"image/x.png", 0, 1, 0);
        std::vector<std::u16string> paths = recorder.paths();
        ASSERT_EQ(paths.size(), 5u);
        EXPECT_EQ(paths[0], u"image/x.png");
        EXPECT_EQ(paths[1], u"D:.dat");
    }
    ARC_DIR_SetArchivePriority(0);
    EXPECT_EQ(ArchiveDirData.ArchivePriority, 0);
}

// A 20-byte key is cut to its first 12 bytes, "abcdefghijkl". ARC_DIR_SetKeyString sets the same
// field, and null clears ValidKeyString.
TEST_F(Switches, KeyStringIsCutToTwelveBytesAndNullClearsTheFlag) {
    SetArchiveKeyString("abcdefghijklmnopqrst");
    EXPECT_EQ(ArchiveDirData.ValidKeyString, 1);
    EXPECT_STREQ(ArchiveDirData.KeyString, "abcdefghijkl");
    ARC_DIR_SetKeyString("short");
    EXPECT_STREQ(ArchiveDirData.KeyString, "short");
    SetArchiveKeyString(nullptr);
    EXPECT_EQ(ArchiveDirData.ValidKeyString, 0);
}

}  // namespace
