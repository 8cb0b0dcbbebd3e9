// Loop side files: the grammar, the file layout, the name, and, through
// LoadSoundMem as the program loads its sounds, the read through the
// stream-function table and what a side file does to a looped play.
#include "kit/sound/loop_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "archive/stream_table.h"
#include "archive/writer.h"
#include "headless_fixture.h"
#include "kit/sound/loop_area.h"
#include "kit/sound/store.h"
#include "platform/instruments.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kit::LoopPoints;
using Points = std::optional<LoopPoints>;

// Builds the optional points that a case expects.
Points points(int64_t start, int64_t end) { return LoopPoints{start, end}; }

// Compares the points as text such as "100..200" or "none", so a failure prints readable values.
std::string describe(const Points& p) { return p ? std::to_string(p->start) + ".." + std::to_string(p->end) : "none"; }

// Each char becomes one UTF-16 unit; it is meant for ASCII text.
std::u16string widen(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// Any unit at or above 0x80 becomes '?', so a comparison sees only ASCII.
std::string narrow(const std::u16string& ascii) {
    std::string out;
    for (char16_t c : ascii) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// ---- Grammar ----------------------------------------------------------------

struct TextCase {
    const char* name;
    std::string text;
    Points expected;
};

// Makes gtest print a case by its name rather than by its bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class LoopText : public ::testing::TestWithParam<TextCase> {};

TEST_P(LoopText, FollowsTheGrammar) {
    const Points got = kit::parse_loop_text(widen(GetParam().text));
    EXPECT_EQ(describe(got), describe(GetParam().expected));
}

const std::string nine_nines = "999999999";

// Traces: LOOPLENGTH adds to the start, so 44100 + 88200 = 132300. An end equal to or below the
// start gives none. 2000000000 + 147483647 = 2147483647, the largest value a 32-bit int holds, is
// kept. One more gives none. The minus sign is skipped, so -100 reads as 100. The name generator
// turns each case name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoopText,
    ::testing::Values(TextCase{"EndOnItsOwnLine", "LOOPSTART=44100\r\nLOOPEND=88200", points(44100, 88200)},
                      TextCase{"LengthAddsToStart", "LOOPSTART=44100\r\nLOOPLENGTH=88200", points(44100, 132300)},
                      TextCase{"StartEqualToEnd", "LOOPSTART=100\r\nLOOPEND=100", std::nullopt},
                      TextCase{"ZeroLength", "LOOPSTART=0\r\nLOOPLENGTH=0", std::nullopt},
                      TextCase{"EndBelowStart", "LOOPSTART=300\nLOOPEND=200", std::nullopt},
                      // The "L" right after 100 ends the number and is passed over.
                      TextCase{"NothingBetween", "LOOPSTART=100LOOPEND=200", std::nullopt},
                      TextCase{"OneLetterBetween", "LOOPSTART=100LLOOPEND=200", points(100, 200)},
                      TextCase{"StartAlone", "LOOPSTART=100", std::nullopt},
                      TextCase{"StartAndLineEndAlone", "LOOPSTART=100\n", std::nullopt},
                      TextCase{"FirstLStartsAnotherWord", "Loop: LOOPSTART=100 LOOPEND=200", std::nullopt},
                      TextCase{"WordBeforeSecondKeyword", "LOOPSTART=100 Loop LOOPEND=200", std::nullopt},
                      TextCase{"TextWithoutLBeforeIt", "; points\nLOOPSTART=1\nLOOPEND=2", points(1, 2)},
                      TextCase{"BlanksAndComma", "LOOPSTART = 1000, LOOPEND = 5000", points(1000, 5000)},
                      TextCase{"MinusSignPassedOver", "LOOPSTART=-100\nLOOPEND=200", points(100, 200)},
                      TextCase{"LowerCaseKeywords", "loopstart=100\nloopend=200", std::nullopt},
                      TextCase{"OtherSecondKeyword", "LOOPSTART=1\nLOOPEXIT=2", std::nullopt},
                      TextCase{"SecondNumberMissing", "LOOPSTART=1\nLOOPEND=", std::nullopt},
                      // Without its own "=", the start takes the second line's number, and
                      // then nothing follows it.
                      TextCase{"StartWithoutEquals", "LOOPSTART 100\nLOOPEND=200", std::nullopt},
                      TextCase{"RestIsNotRead", "LOOPSTART=1\nLOOPEND=2 LOOPEND=1 junk", points(1, 2)},
                      TextCase{"LeadingZeros", "LOOPSTART=0000000000000100\nLOOPEND=200", points(100, 200)},
                      TextCase{"LargestEnd", "LOOPSTART=0\nLOOPEND=2147483647", points(0, 2147483647)},
                      TextCase{"EndPastInt32", "LOOPSTART=0\nLOOPEND=2147483648", std::nullopt},
                      TextCase{"LengthPastInt32", "LOOPSTART=2000000000\nLOOPLENGTH=147483648", std::nullopt},
                      TextCase{"LengthToTheLimit", "LOOPSTART=2000000000\nLOOPLENGTH=147483647",
                               points(2000000000, 2147483647)},
                      // Twenty-seven digits would wrap a 32-bit or 64-bit sum into a small
                      // value.
                      TextCase{"StartOfManyDigits", "LOOPSTART=" + nine_nines + nine_nines + nine_nines + "\nLOOPEND=5",
                               std::nullopt},
                      TextCase{"Empty", "", std::nullopt}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// ---- File layout ------------------------------------------------------------

Bytes ascii(const std::string& text) { return {text.begin(), text.end()}; }

// The byte order mark is FE FF for big-endian and FF FE for little-endian. Each ASCII byte becomes
// one unit with a zero high byte: "L" is 00 4C big-endian and 4C 00 little-endian.
Bytes utf16(const std::string& text, bool big_endian, bool mark = true) {
    Bytes out;
    if (mark) out = big_endian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (unsigned char c : text) {
        if (big_endian) out.push_back(0);
        out.push_back(c);
        if (!big_endian) out.push_back(0);
    }
    return out;
}

// Returns head followed by tail; head is taken by value and extended.
Bytes with(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Returns piece joined to itself times times; it is empty for zero.
Bytes repeat(const Bytes& piece, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

const std::string valid_text = "LOOPSTART=100\r\nLOOPEND=200";  // 26 units
const std::string short_text = "LOOPSTART=1\nLOOPEND=2";        // 21 units
// The UTF-8 signature that parse_loop_file recognises.
const Bytes utf8_mark = {0xEF, 0xBB, 0xBF};
const Bytes e_acute_utf8 = {0xC3, 0xA9};     // one UTF-16 unit in two bytes
const Bytes katakana_ki_932 = {0x83, 0x4C};  // its trail byte is an "L"

struct FileCase {
    const char* name;
    Bytes bytes;
    Points expected;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class LoopFile : public ::testing::TestWithParam<FileCase> {};

// parse_loop_file picks a decoding from the leading bytes and then applies the grammar to the
// decoded units.
TEST_P(LoopFile, IsDecodedByItsSignature) {
    const Bytes& bytes = GetParam().bytes;
    EXPECT_EQ(describe(kit::parse_loop_file(bytes.data(), bytes.size())), describe(GetParam().expected));
}

// A trailing odd byte of UTF-16 is dropped, so "SignatureOnly" leaves no text. The katakana pair
// decodes as one character, so its trail byte does not start a word the way a leading L would. At
// 240 units, the closing "2" is past the examined text, which leaves LOOPEND without a number. A
// NUL ends the text, so LOOPEND after it is never seen.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoopFile,
    ::testing::Values(
        FileCase{"PlainAscii", ascii(valid_text), points(100, 200)},
        FileCase{"Utf16LittleEndian", utf16(valid_text, false), points(100, 200)},
        FileCase{"Utf16BigEndian", utf16(valid_text, true), points(100, 200)},
        FileCase{"Utf8WithSignature", with(utf8_mark, ascii(valid_text)), points(100, 200)},
        // Read as code page 932, the text ends at its second byte.
        FileCase{"Utf16WithoutSignature", utf16(valid_text, false, false), std::nullopt},
        FileCase{"OddByteOfUtf16Dropped", with(utf16(valid_text, false), {0x31}), points(100, 200)},
        FileCase{"ShiftJisCharacterWithLTrailByte", with(katakana_ki_932, ascii(" " + short_text)), points(1, 2)},
        FileCase{"ShiftJisCommentAfterText", with(ascii(valid_text + " "), {0x83, 0x8B, 0x81, 0x5B, 0x83, 0x76}),
                 points(100, 200)},
        FileCase{"UndecodableByteAfterText", with(ascii(valid_text + " "), {0x81}), points(100, 200)},
        FileCase{"NulEndsTheText", with(ascii("LOOPSTART=100\r\n"), with({0}, ascii("LOOPEND=200"))), std::nullopt},
        FileCase{"NulAfterTheText", with(ascii(valid_text), with({0}, ascii("junk"))), points(100, 200)},
        FileCase{"TwoBytes", ascii("L1"), std::nullopt}, FileCase{"SignatureOnly", {0xFF, 0xFE, 0x4C}, std::nullopt},
        // 218 blanks and 21 units make 239: the last digit is the last unit.
        FileCase{"TextEndsAtUnit239", ascii(std::string(218, ' ') + short_text), points(1, 2)},
        FileCase{"TextEndsAtUnit240", ascii(std::string(219, ' ') + short_text), std::nullopt},
        FileCase{"Utf16TextEndsAtUnit240", utf16(std::string(219, ' ') + short_text, false), std::nullopt},
        // Units count, not bytes: 218 two-byte characters still leave room.
        FileCase{"Utf8CountsUnits", with(utf8_mark, with(repeat(e_acute_utf8, 218), ascii(short_text))), points(1, 2)},
        FileCase{"Utf8TextEndsAtUnit240", with(utf8_mark, with(repeat(e_acute_utf8, 219), ascii(short_text))),
                 std::nullopt},
        FileCase{"LongFileUsesItsStart", with(ascii(valid_text + "\n"), Bytes(100000, 'L')), points(100, 200)}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// ---- Name -------------------------------------------------------------------

TEST(LoopFileName, CutsTheFullPathAtItsLastDot) {
    // The cut is made only at the last dot, and a name without a dot just gets _loop.txt appended.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Z:\\GAME\\SE\\BGM1.WAV", u"Z:\\GAME\\SE\\BGM1_loop.txt"},
        {u"Z:\\GAME\\SE\\X.TAR.GZ", u"Z:\\GAME\\SE\\X.TAR_loop.txt"},
        {u"Z:\\GAME\\SE\\SOUND", u"Z:\\GAME\\SE\\SOUND_loop.txt"},
        // The dot of the folder counts: the side file lies beside a.b.
        {u"Z:\\GAME\\A.B\\SOUND", u"Z:\\GAME\\A_loop.txt"},
    };
    // Both sides are narrowed so that a failure prints readable paths.
    for (const auto& [full_path, name] : cases) EXPECT_EQ(narrow(kit::loop_file_name(full_path)), narrow(name));
}

// The sound's full path as it was spelled: the current folder as the system
// gives it, the rest as the caller wrote it, nothing upper-cased.
TEST(LoopFileName, IsTakenFromTheSoundsSpelledFullPath) {
    // The reported folder stands for the system's current folder. The dot segments in "./SE/../Se"
    // are resolved while the spelling Se is kept. An absolute path keeps only the drive of the
    // current folder. A byte that is not UTF-8, such as 0xFF, becomes the unit 0xDC00 plus the
    // byte. An empty name and an overlong name both give an empty path.
    const platform::test::ReportedCurrentDirectory reported(u"Z:\\home\\a\\Game");
    EXPECT_EQ(narrow(kit::loop_file_path("se/bgm0.wav")), "Z:\\home\\a\\Game\\se\\bgm0_loop.txt");
    EXPECT_EQ(narrow(kit::loop_file_path("./SE/../Se/se0.WAV")), "Z:\\home\\a\\Game\\Se\\se0_loop.txt");
    EXPECT_EQ(narrow(kit::loop_file_path("a.b/sound")), "Z:\\home\\a\\Game\\a_loop.txt");
    EXPECT_EQ(narrow(kit::loop_file_path("/music/bgm")), "Z:\\music\\bgm_loop.txt");
    EXPECT_EQ(kit::loop_file_path("bad\xFF.wav"), u"Z:\\home\\a\\Game\\bad\xDCFF_loop.txt") << "not UTF-8";
    EXPECT_EQ(kit::loop_file_path(""), u"");
    EXPECT_EQ(kit::loop_file_path(std::string(1530, 'x').c_str()), u"") << "name past the bound";
}

// ---- Reading and effect -----------------------------------------------------

// A stream-function table over files held in memory, recording each call
// and the blocks from KitAlloc held at each Open.
struct FakeFiles {
    // Pairs of path and contents, which Open matches by exact spelling.
    std::vector<std::pair<std::u16string, Bytes>> files;
    std::vector<std::string> calls;
    // The live KitAlloc blocks counted at each Open call.
    std::vector<size_t> held_at_open;
    // Points into files while a file is open; Seek and Read work on it.
    const Bytes* open = nullptr;
    int64_t position = 0;
};
// The table's entries are captureless lambdas turned into function pointers, so they reach their
// state only through this global.
FakeFiles fake;

// Open returns 0 for a file it does not have, so any nonzero value marks success.
constexpr std::uintptr_t fake_handle = 0x51;

// Each new table also clears the call log and the allocation counts.
tagSTREAMDATASHREDTYPE2W fake_table() {
    fake.calls.clear();
    fake.held_at_open.clear();
    tagSTREAMDATASHREDTYPE2W table{};
    table.Open = [](const char16_t* path, int cache, int block, int async) -> std::uintptr_t {
        // The cache, block and async arguments are logged as digits run together: "010" means
        // cache 0, block 1 and async 0.
        fake.calls.push_back("Open " + narrow(path) + " " + std::to_string(cache) + std::to_string(block) +
                             std::to_string(async));
        fake.held_at_open.push_back(platform::test::live_allocations());
        for (const auto& [name, bytes] : fake.files) {
            if (name == path) {
                fake.open = &bytes;
                fake.position = 0;
                return fake_handle;
            }
        }
        return 0;
    };
    table.Close = [](std::uintptr_t handle) {
        fake.calls.push_back("Close");
        return handle == fake_handle ? 0 : -1;
    };
    table.Tell = [](std::uintptr_t) {
        fake.calls.push_back("Tell");
        return fake.position;
    };
    // Origin 2 counts from the end and any other origin from the start, so "Seek 0 2" followed by
    // Tell gives the file size.
    table.Seek = [](std::uintptr_t, int64_t offset, int origin) {
        fake.calls.push_back("Seek " + std::to_string(offset) + " " + std::to_string(origin));
        fake.position = (origin == 2 ? static_cast<int64_t>(fake.open->size()) : 0) + offset;
        return 0;
    };
    // A read of size bytes succeeds with 1 only when that many bytes remain from the position;
    // otherwise it returns 0 and copies nothing.
    table.Read = [](void* buffer, uint32_t size, uint32_t count, std::uintptr_t) -> uint32_t {
        fake.calls.push_back("Read " + std::to_string(size) + " " + std::to_string(count));
        if (fake.position + int64_t{size} > static_cast<int64_t>(fake.open->size())) return 0;
        std::memcpy(buffer, fake.open->data() + fake.position, size);
        fake.position += size;
        return 1;
    };
    return table;
}

// Writes v little-endian, low byte first.
void put16(Bytes& out, uint32_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A mono 16-bit WAV of frames samples that count up, so every frame differs.
Bytes ramp_wav(int rate, int frames) {
    Bytes out = ascii("RIFF");
    put32(out, 36 + static_cast<uint32_t>(frames) * 2);
    out = with(out, ascii("WAVEfmt "));
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, static_cast<uint32_t>(rate));
    put32(out, static_cast<uint32_t>(rate) * 2);
    put16(out, 2);
    put16(out, 16);
    out = with(out, ascii("data"));
    put32(out, static_cast<uint32_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) put16(out, static_cast<uint32_t>(i * 10));
    return out;
}

void put_file(const std::filesystem::path& path, const Bytes& bytes) {
    // Makes the se folder when it is missing.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A headless kit and a folder of the test's own for its sounds.
class LoopSideFile : public kit_test::HeadlessKit {
protected:
    // Writes the sound (and its side file when given) and loads it, side file
    // and all. The sound's handle.
    int load(const std::string& name, int rate, int frames, const std::optional<std::string>& side) {
        const std::filesystem::path sound = folder_.path() / "se" / (name + ".wav");
        put_file(sound, ramp_wav(rate, frames));
        // The side file is named after the sound with _loop.txt and lies beside it, as
        // loop_file_name derives it.
        if (side) put_file(folder_.path() / "se" / (name + "_loop.txt"), ascii(*side));
        const int handle = LoadSoundMem(sound.c_str(), 3, -1);
        EXPECT_NE(handle, -1);
        return handle;
    }

    // The left channel of frames output frames of one play of the sound alone.
    static std::vector<int16_t> mixed(int handle, int play_type, int frames) {
        // Stopping first makes the play start at frame 0 whatever the last call left.
        StopSoundMem(handle);
        EXPECT_EQ(PlaySoundMem(handle, play_type, TRUE), 0);
        // The mix is interleaved stereo, so it holds frames × 2 values, and the left channel is at
        // the even indices.
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        kit::sound_mix(out.data(), frames);
        StopSoundMem(handle);
        std::vector<int16_t> left;
        for (int i = 0; i < frames; ++i) left.push_back(out[static_cast<size_t>(i) * 2]);
        return left;
    }

    // Whether a looped play, once at end, goes on with the frames from start:
    // compared with a single play, which has every frame in its place.
    static ::testing::AssertionResult loops(int handle, int start, int end, int frames) {
        const std::vector<int16_t> once = mixed(handle, KIT_PLAYTYPE_BACK, frames);
        // end + (end - start) + 10 frames cover one full repeat of the loop and ten frames into
        // the next.
        const std::vector<int16_t> looped = mixed(handle, KIT_PLAYTYPE_LOOP, end + (end - start) + 10);
        for (int i = 0; i < end; ++i) {
            if (looped[i] != once[i]) return ::testing::AssertionFailure() << "frame " << i << " before the end";
        }
        for (int i = end; i < static_cast<int>(looped.size()); ++i) {
            // For start 100 and end 300, frame 300 must equal frame 100 of the single play, frame
            // 499 frame 299, and frame 500 frame 100 again.
            const int from = start + (i - end) % (end - start);
            if (looped[i] != once[from]) {
                return ::testing::AssertionFailure() << "frame " << i << " is not frame " << from;
            }
        }
        return ::testing::AssertionSuccess();
    }

    support::TempFolder folder_;
};

TEST_F(LoopSideFile, LoopedPlayGoesBackToTheLoopStartAndSinglePlayEnds) {
    // LOOPLENGTH 200 from a start of 100 puts the end at 300.
    const int sound = load("bgm", 44100, 1000, "LOOPSTART=100\r\nLOOPLENGTH=200");
    EXPECT_TRUE(loops(sound, 100, 300, 1000));
    const std::vector<int16_t> once = mixed(sound, KIT_PLAYTYPE_BACK, 1100);
    EXPECT_EQ(once[999], 9990) << "runs past the loop end to the sound's end";
    EXPECT_EQ(once[1000], 0) << "then stops";
    EXPECT_EQ(once[1099], 0);
}

TEST_F(LoopSideFile, NoOrIgnoredSideFileLoopsTheWholeSoundSilently) {
    platform::test::ProblemRecorder problems;
    EXPECT_TRUE(loops(load("plain", 44100, 500, std::nullopt), 0, 500, 500));
    EXPECT_TRUE(loops(load("equal", 44100, 500, "LOOPSTART=100\r\nLOOPEND=100"), 0, 500, 500));
    // 4294967297 does not fit a 32-bit int, so the side file is ignored, as in the EndPastInt32
    // case.
    EXPECT_TRUE(loops(load("huge", 44100, 500, "LOOPSTART=1\r\nLOOPEND=4294967297"), 0, 500, 500));
    EXPECT_TRUE(loops(load("garbage", 44100, 500, "\xFF\x01LOOP"), 0, 500, 500));
    // No ignored side file is reported as a problem.
    EXPECT_TRUE(problems.lines().empty());
}

TEST_F(LoopSideFile, PointsFollowTheSoundToTheDeviceRate) {
    // 22050 Hz doubles at the headless 44100 Hz.
    EXPECT_TRUE(loops(load("half", 22050, 500, "LOOPSTART=100\r\nLOOPEND=300"), 200, 600, 1000));
}

TEST_F(LoopSideFile, EndPastTheSoundIsClampedAndStartPastItIsIgnored) {
    // An end of 90000 is clamped to the 500 frames of the sound. A start of 600 lies past it, so
    // the whole sound loops.
    EXPECT_TRUE(loops(load("past_end", 44100, 500, "LOOPSTART=200\r\nLOOPEND=90000"), 200, 500, 500));
    EXPECT_TRUE(loops(load("past_start", 44100, 500, "LOOPSTART=600\r\nLOOPEND=900"), 0, 500, 500));
}

// A case twin of a folder above the sounds' (tw/GAMES/kel beside
// tw/games/kel, which holds the program) with another valid se.dat, which
// lacks the sounds: the side files are looked for by the sounds' own
// spelling, as the sounds are, so the twin's archive never enters the table
// in place of the program's, and no sound is missing.
TEST_F(LoopSideFile, ACaseTwinsArchiveNeverStandsInForTheSounds) {
    const std::filesystem::path start = std::filesystem::current_path();
    const std::filesystem::path game = folder_.path() / "tw" / "games" / "kel";
    std::vector<arc::writer::ArchiveEntry> sounds;
    for (const char* name : {"a", "b", "c"})
        sounds.push_back(arc::writer::file_entry(std::string(name) + ".wav", ramp_wav(44100, 1000)));
    sounds.push_back(arc::writer::file_entry("a_loop.txt", ascii("LOOPSTART=100\r\nLOOPEND=300")));
    std::filesystem::create_directories(game);
    ASSERT_TRUE(arc::writer::write_file(game / "se.dat", arc::writer::write_archive(sounds).bytes));
    const std::filesystem::path twin = folder_.path() / "tw" / "GAMES" / "kel";
    std::filesystem::create_directories(twin);
    ASSERT_TRUE(arc::writer::write_file(
        twin / "se.dat",
        arc::writer::write_archive({arc::writer::file_entry("other.wav", ramp_wav(44100, 10))}).bytes));

    // The current folder is restored right after loading, before any check that could return
    // early, so later tests run from the start folder.
    std::filesystem::current_path(game);
    SetArchiveExtension("dat");
    platform::test::ProblemRecorder problems;
    std::vector<int> handles;
    for (const char* path : {"se/a.wav", "se/b.wav", "se/c.wav"}) handles.push_back(LoadSoundMem(path, 3, -1));
    std::filesystem::current_path(start);
    for (int handle : handles) EXPECT_NE(handle, -1);
    EXPECT_EQ(problems.lines(), std::vector<std::string>{});
    // Only a.wav has a side file in the archive; b and c simply load.
    if (handles[0] != -1) {
        EXPECT_TRUE(loops(handles[0], 100, 300, 1000)) << "a's side file read from its archive";
    }
}

// The calls that read a whole file of size bytes through the table.
std::vector<std::string> whole_read(const std::string& name, size_t size) {
    // Open with flags 010, seek to the end, Tell for the size, seek back to the start, one read of
    // the whole size, then Close.
    return {"Open " + name + " 010", "Seek 0 2", "Tell", "Seek 0 0", "Read " + std::to_string(size) + " 1", "Close"};
}

std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(LoopSideFile, IsReadThroughTheStreamFunctionTableBeforeTheSound) {
    const platform::test::ReportedCurrentDirectory reported(u"Z:\\game");
    const Bytes side = ascii("LOOPSTART=100\r\nLOOPEND=400");
    const Bytes wav = ramp_wav(44100, 1000);
    // The side file is keyed by its full path built from the reported folder, and the sound by its
    // path as spelled.
    fake.files = {{u"Z:\\game\\se\\table_loop.txt", side}, {u"se/table.wav", wav}};
    const tagSTREAMDATASHREDTYPE2W table = fake_table();
    ChangeStreamFunctionW(&table);
    const size_t held = platform::test::live_allocations();

    const int sound = LoadSoundMem("se/table.wav", 3, -1);
    ASSERT_NE(sound, -1);
    EXPECT_EQ(fake.calls,
              joined(whole_read("Z:\\game\\se\\table_loop.txt", side.size()), whole_read("se/table.wav", wav.size())));
    ASSERT_EQ(fake.held_at_open.size(), 2u);
    // The second Open is the sound's. Equal counts mean the side file's buffer was freed before
    // it.
    EXPECT_EQ(fake.held_at_open[1], held) << "the side file's block is released before the sound is opened";
    EXPECT_EQ(platform::test::live_allocations(), held);

    // Of a long side file only the bytes that can be examined are read.
    fake.files.push_back({u"Z:\\game\\long_loop.txt", with(side, Bytes(100000, ' '))});
    fake.files.push_back({u"long.wav", wav});
    fake.calls.clear();
    const int long_side = LoadSoundMem("long.wav", 3, -1);
    ASSERT_NE(long_side, -1);
    // The fifth call is the side file's read, and its size is smaller than the file's.
    EXPECT_EQ(fake.calls.at(4), "Read 959 1");

    // The default file functions are restored before the sounds are mixed.
    ChangeStreamFunctionW(nullptr);
    EXPECT_TRUE(loops(sound, 100, 400, 1000));
    EXPECT_TRUE(loops(long_side, 100, 400, 1000));
}

// The program's own music carries side files; they must be valid.
TEST(GeneratedMusic, SideFilesFollowTheGrammar) {
    // KELMORA_STAGE_DIR names the folder of generated resources. An optional with a value tests
    // true, so each file must give loop points.
    for (const char* name : {"bgm0_loop.txt", "velbrook_loop.txt"}) {
        const std::filesystem::path path = std::filesystem::path(KELMORA_STAGE_DIR) / "se" / name;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "resources not generated: " << path;
        std::ifstream file(path, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(kit::parse_loop_file(bytes.data(), bytes.size())) << name;
    }
}

TEST_F(LoopSideFile, FailuresAreSilentButForNoMemory) {
    const platform::test::ReportedCurrentDirectory reported(u"Z:\\game");
    const Bytes wav = ramp_wav(44100, 500);
    fake.files = {{u"Z:\\game\\se\\silent_loop.txt", ascii("LOOPSTART=100\r\nLOOPEND=400")},
                  {u"se/silent.wav", wav},
                  {u"se/alone.wav", wav}};
    const tagSTREAMDATASHREDTYPE2W table = fake_table();
    ChangeStreamFunctionW(&table);
    platform::test::ErrorLogRecorder log;
    platform::test::ProblemRecorder problems;

    const int alone = LoadSoundMem("se/alone.wav", 3, -1);
    ASSERT_NE(alone, -1);
    // A side file that is missing ends at the failed Open: no Close, and nothing logged as a
    // problem.
    EXPECT_EQ(fake.calls, joined({"Open Z:\\game\\se\\alone_loop.txt 010"}, whole_read("se/alone.wav", wav.size())));

    fake.calls.clear();
    // The first allocation, the side file's buffer, fails once the size is known. The calls then
    // skip the Read but still Close, and exactly one error log line names the file.
    platform::test::fail_nth_allocation(1);
    const int silent = LoadSoundMem("se/silent.wav", 3, -1);
    ASSERT_NE(silent, -1) << "the sound loads without its side file";
    EXPECT_EQ(fake.calls, joined({"Open Z:\\game\\se\\silent_loop.txt 010", "Seek 0 2", "Tell", "Seek 0 0", "Close"},
                                 whole_read("se/silent.wav", wav.size())));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(narrow(log.lines()[0]), "File Load : Memory Alloc Error : Z:\\game\\se\\silent_loop.txt\n");
    EXPECT_TRUE(problems.lines().empty()) << "a side file is no resource of its own";

    ChangeStreamFunctionW(nullptr);
    EXPECT_TRUE(loops(alone, 0, 500, 500));
    EXPECT_TRUE(loops(silent, 0, 500, 500)) << "no area was set";
}

TEST_F(LoopSideFile, MayLieInTheArchiveOfItsFolder) {
    // With the dat extension, se.dat beside the se folder serves as its archive. The side file is
    // found there while the sound itself is a plain file.
    SetArchiveExtension("dat");
    std::vector<arc::writer::ArchiveEntry> entries = {
        arc::writer::file_entry("bgm_loop.txt", ascii("LOOPSTART=50\r\nLOOPEND=250"))};
    ASSERT_TRUE(arc::writer::write_file(folder_.path() / "se.dat", arc::writer::write_archive(entries).bytes));
    EXPECT_TRUE(loops(load("bgm", 44100, 1000, std::nullopt), 50, 250, 1000));
}

}  // namespace
