// The archive key: derivation from key strings, the scrambling rule, and the
// read-and-unscramble step on plain files.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "archive/key.h"
#include "archive/key_values.h"
#include "platform/file.h"
#include "tests/archive/archive_fixture.h"

namespace arc::test {
namespace {

using Key = std::array<std::uint8_t, 12>;

// Runs ARC_KeyCreate into a zeroed 12-byte array and hands it back by value, so the tests can
// compare whole keys with == and use them as ordinary values.
Key created(const char* key_string) {
    Key key{};
    ARC_KeyCreate(key_string, key.data());
    return key;
}

// The key bytes before the transform, recovered by applying the inverse of
// each position's operations through a search (they are bijections).
Key untransformed(const Key& key) {
    Key out{};
    // For each of the 12 positions, every one of the 256 input bytes is pushed through that
    // position's transform, and the one that gives the key byte is kept. Because each transform is
    // a bijection, exactly one input matches. The bijection is checked by
    // EveryPositionTransformsAndEachOperationIsABijection below.
    for (std::size_t i = 0; i < 12; ++i)
        for (int byte = 0; byte < 256; ++byte)
            if (key_values::transform(static_cast<std::uint8_t>(byte), i) == key[i])
                out[i] = static_cast<std::uint8_t>(byte);
    return out;
}

struct RepetitionCase {
    const char* key_string;
    const char* laid_down;  // the 12 bytes before the transform
};

class KeyRepetition : public ::testing::TestWithParam<RepetitionCase> {};

// Undoing the transform must give back the key string repeated from its first byte until 12 bytes
// are filled. For example, "abcde" gives two whole copies and then "ab", and a 13-byte string
// loses its last byte.
TEST_P(KeyRepetition, RepeatsTheStringToTwelveBytes) {
    const Key key = created(GetParam().key_string);
    const Key raw = untransformed(key);
    EXPECT_EQ(std::memcmp(raw.data(), GetParam().laid_down, 12), 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, KeyRepetition,
                         ::testing::Values(RepetitionCase{"ab", "abababababab"},
                                           RepetitionCase{"abcde", "abcdeabcdeab"},
                                           RepetitionCase{"0123456789AB", "0123456789AB"},
                                           RepetitionCase{"0123456789ABC", "0123456789AB"}));

TEST(KeyCreate, EveryPositionTransformsAndEachOperationIsABijection) {
    for (std::size_t i = 0; i < 12; ++i) {
        std::array<bool, 256> seen{};
        int changed = 0;
        // Each position's 256 outputs are marked in `seen`, so a repeated output fails the
        // bijection check. More than 128 of the inputs must also come out changed, so a transform
        // that leaves most bytes as they were fails.
        for (int byte = 0; byte < 256; ++byte) {
            const std::uint8_t out = key_values::transform(static_cast<std::uint8_t>(byte), i);
            EXPECT_FALSE(seen[out]) << "position " << i;
            seen[out] = true;
            changed += out != byte;
        }
        EXPECT_GT(changed, 128) << "position " << i;
    }
}

// A null string and an empty string both give default_key, and two null calls agree. Undoing the
// transform on that key gives fill_byte at all 12 positions, and the key must differ from
// fallback_key.
TEST(KeyCreate, NoKeyStringGivesTheDefaultKeyEveryTimeAndEmptyCountsAsNone) {
    const Key expected = key_values::default_key();
    EXPECT_EQ(created(nullptr), expected);
    EXPECT_EQ(created(nullptr), created(nullptr));
    EXPECT_EQ(created(""), expected);
    EXPECT_NE(expected, key_values::fallback_key());
    Key filled{};
    filled.fill(key_values::fill_byte);
    EXPECT_EQ(untransformed(expected), filled);
}

TEST(KeyCreate, StringsDifferingFromTheThirteenthByteGiveTheSameKey) {
    // Only the first 12 bytes of the string take part, so anything from the thirteenth byte on is
    // dropped.
    EXPECT_EQ(created("0123456789ABxyz"), created("0123456789AB"));
    // A double-byte character across bytes 12 and 13 keeps only its lead byte.
    EXPECT_EQ(created("0123456789A\x83\x5C"), created("0123456789A\x83"));
    // A change inside the first 12 bytes must change the key, so the equalities above cannot pass
    // merely because the key ignores its input.
    EXPECT_NE(created("0123456789AB"), created("0123456789AC"));
}

// The key derived here must equal the key the test writer derived through key_for, in both
// key-string and no-key-string mode. Otherwise archives written by the fixtures could not be read
// back.
TEST(KeyCreate, MatchesTheWritersKey) {
    WriterOptions options;
    options.key_mode = KeyMode::key_string;
    options.key_string = "kelmora";
    EXPECT_EQ(created("kelmora"), key_for(options));
    options.key_mode = KeyMode::no_key_string;
    EXPECT_EQ(created(nullptr), key_for(options));
}

// A repeatable byte pattern, i*31+7 taken mod 256: 7, 38, 69 and so on, wrapping every few steps
// so that no byte value dominates.
std::vector<std::uint8_t> sample(std::size_t size) {
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return out;
}

TEST(KeyConv, FollowsTheByteRuleAtEveryOffsetAndLength) {
    const Key key = created("scramble");
    // The positions and sizes sit on both sides of the 12-byte key period. The expected byte is
    // the plain byte XOR key[(position+i)%12]. For example, position 13 starts at key[1], and
    // position 1000003 starts at key[7].
    for (std::int64_t position : {0, 1, 5, 11, 12, 13, 4095, 1000003}) {
        for (std::size_t size : {0, 1, 11, 12, 13, 47, 48, 49, 100, 1000}) {
            const std::vector<std::uint8_t> plain = sample(size);
            std::vector<std::uint8_t> data = plain;
            ARC_KeyConv(data.data(), static_cast<std::int64_t>(size), position, key.data());
            for (std::size_t i = 0; i < size; ++i)
                ASSERT_EQ(data[i], plain[i] ^ key[(position + i) % 12]) << position << " " << size << " " << i;
        }
    }
}

// Since the rule is a plain XOR, a second pass restores the data. Converting 333 bytes and then
// 667 bytes with the position advanced by 333 must match one whole pass. A position 12 further on
// must give the same bytes.
TEST(KeyConv, TwiceIsTheIdentitySplitEqualsWholeAndPositionsRepeatEveryTwelve) {
    const Key key = created(nullptr);
    const std::vector<std::uint8_t> plain = sample(1000);
    std::vector<std::uint8_t> data = plain;
    ARC_KeyConv(data.data(), 1000, 7, key.data());
    std::vector<std::uint8_t> again = data;
    ARC_KeyConv(again.data(), 1000, 7, key.data());
    EXPECT_EQ(again, plain);

    std::vector<std::uint8_t> split = plain;
    ARC_KeyConv(split.data(), 333, 7, key.data());
    ARC_KeyConv(split.data() + 333, 667, 7 + 333, key.data());
    EXPECT_EQ(split, data);

    std::vector<std::uint8_t> later = plain;
    ARC_KeyConv(later.data(), 1000, 7 + 12, key.data());
    EXPECT_EQ(later, data);
}

// Sizes of 0 and -5 must leave all 16 bytes untouched. Converting twice at INT64_MIN must still
// restore the data, which needs the same key index for each byte on both passes.
TEST(KeyConv, ZeroOrNegativeSizeTouchesNothingAndNegativePositionsStayInTheKey) {
    const Key key = created(nullptr);
    std::vector<std::uint8_t> data = sample(16);
    ARC_KeyConv(data.data(), 0, 0, key.data());
    ARC_KeyConv(data.data(), -5, 0, key.data());
    EXPECT_EQ(data, sample(16));
    ARC_KeyConv(data.data(), 16, INT64_MIN, key.data());
    ARC_KeyConv(data.data(), 16, INT64_MIN, key.data());
    EXPECT_EQ(data, sample(16));
}

class KeyConvFileRead : public ::testing::Test {
protected:
    // Writes the 40 sample bytes to a file in a temporary folder and opens it read-only. A handle
    // of 0 means the open failed, and the assertion then stops the test.
    void SetUp() override {
        path_ = folder_.path() / "data.bin";
        write_file(path_, sample(40));
        handle_ = ReadOnlyFileAccessOpen(path_.u16string().c_str(), 0, 1, 0);
        ASSERT_NE(handle_, 0u);
    }
    void TearDown() override { ReadOnlyFileAccessClose(handle_); }

    TempFolder folder_;
    std::filesystem::path path_;
    DWORD_PTR handle_ = 0;
    Key key_ = created("file");
};

TEST_F(KeyConvFileRead, PositionMinusOneMeansTheHandlesOffset) {
    // Starting at offset 4 with position -1, bytes 4..13 are unscrambled as if at position 4, so
    // file byte 4 meets key[4]. Afterwards the handle stands at 14.
    ReadOnlyFileAccessSeek(handle_, 4, 0);
    std::vector<std::uint8_t> data(10);
    EXPECT_EQ(ARC_KeyConvFileRead(data.data(), 10, handle_, key_.data(), -1), 10u);
    const std::vector<std::uint8_t> file = sample(40);
    std::vector<std::uint8_t> expected(file.begin() + 4, file.begin() + 14);
    ARC_KeyConv(expected.data(), 10, 4, key_.data());
    EXPECT_EQ(data, expected);
    EXPECT_EQ(ReadOnlyFileAccessTell(handle_), 14);
}

TEST_F(KeyConvFileRead, AnExplicitPositionIgnoresTheOffset) {
    // The read still starts at the handle's offset 4, but the key index starts at the given 0, so
    // file byte 4 is XORed with key[0].
    ReadOnlyFileAccessSeek(handle_, 4, 0);
    std::vector<std::uint8_t> data(10);
    ARC_KeyConvFileRead(data.data(), 10, handle_, key_.data(), 0);
    const std::vector<std::uint8_t> file = sample(40);
    std::vector<std::uint8_t> expected(file.begin() + 4, file.begin() + 14);
    ARC_KeyConv(expected.data(), 10, 0, key_.data());
    EXPECT_EQ(data, expected);
}

TEST_F(KeyConvFileRead, AShortReadReportsAndUnscramblesOnlyWhatArrived) {
    // At offset 30 only 10 of the 20 requested bytes remain. The call returns 10 and unscrambles
    // only those 10 bytes, using positions 30..39. The last 10 buffer bytes keep their 0xEE fill.
    ReadOnlyFileAccessSeek(handle_, 30, 0);
    std::vector<std::uint8_t> data(20, 0xEE);
    EXPECT_EQ(ARC_KeyConvFileRead(data.data(), 20, handle_, key_.data(), 30), 10u);
    const std::vector<std::uint8_t> file = sample(40);
    std::vector<std::uint8_t> expected(file.begin() + 30, file.end());
    ARC_KeyConv(expected.data(), 10, 30, key_.data());
    expected.resize(20, 0xEE);
    EXPECT_EQ(data, expected);
}

// The read under ARC_KeyConvFileRead, which the whole-file open uses alone:
// the bytes as stored, from the handle's offset, a short read reported.
TEST_F(KeyConvFileRead, ThePlainReadLeavesTheBytesAsStored) {
    // Same short read as above, without a key: the 10 bytes arrive unchanged and the handle ends
    // at the file's end, 40.
    ReadOnlyFileAccessSeek(handle_, 30, 0);
    std::vector<std::uint8_t> data(20, 0xEE);
    EXPECT_EQ(read_bytes(handle_, data.data(), 20), 10u);
    const std::vector<std::uint8_t> file = sample(40);
    std::vector<std::uint8_t> expected(file.begin() + 30, file.end());
    expected.resize(20, 0xEE);
    EXPECT_EQ(data, expected);
    EXPECT_EQ(ReadOnlyFileAccessTell(handle_), 40);
}

}  // namespace
}  // namespace arc::test
