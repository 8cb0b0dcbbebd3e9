// The LZ codec: byte-exact streams for the small cases, the encoder's choice
// against the plain reference model, round trips over sizes and shapes, and
// the decoder's refusal of broken streams.
#include "archive/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/instruments.h"
#include "tests/support/lz_reference.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes encode(const Bytes& input) {
    Bytes stream(arc::encode_bound(static_cast<std::uint32_t>(input.size())));
    const int size = ARC_Encode(input.data(), static_cast<std::uint32_t>(input.size()), stream.data());
    EXPECT_GE(size, 9);
    stream.resize(std::max(size, 0));
    return stream;
}

std::optional<Bytes> decode(const Bytes& stream) {
    const int size = ARC_Decode(stream.data(), nullptr);
    if (size < 0) return std::nullopt;
    Bytes output(size);
    if (ARC_Decode(stream.data(), output.data()) != size) return std::nullopt;
    return output;
}

Bytes header(std::uint32_t decoded_size, std::uint32_t stream_size, std::uint8_t escape) {
    Bytes out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(decoded_size >> (8 * i)));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(stream_size >> (8 * i)));
    out.push_back(escape);
    return out;
}

// A stream of the given escape byte and tokens, with a correct stream size.
Bytes stream_of(std::uint32_t decoded_size, std::uint8_t escape, const Bytes& tokens) {
    Bytes out = header(decoded_size, static_cast<std::uint32_t>(9 + tokens.size()), escape);
    out.insert(out.end(), tokens.begin(), tokens.end());
    return out;
}

Bytes random_bytes(std::size_t size, int alphabet, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, alphabet - 1);
    Bytes out(size);
    for (auto& byte : out) byte = static_cast<std::uint8_t>('a' + pick(random) % 256);
    return out;
}

// Random bytes from 0x20 to 0x7F: the marker values the tests place
// (0x01 to 0x03, 0x80 and up) never occur in them.
Bytes filler(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0x20, 0x7F);
    Bytes out(size);
    for (auto& byte : out) byte = static_cast<std::uint8_t>(pick(random));
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

struct Token {
    std::size_t output_position;
    std::size_t stream_offset;
    std::size_t size;
    std::uint32_t length;  // 0 for a literal
    std::uint32_t distance;
};

// Splits a well-formed stream into its tokens.
std::vector<Token> tokens_of(const Bytes& stream) {
    std::vector<Token> tokens;
    const std::uint8_t escape = stream[8];
    std::size_t at = 9, output = 0;
    std::uint32_t previous = 0;
    while (at < stream.size()) {
        if (stream[at] != escape || stream[at + 1] == escape) {
            const std::size_t size = stream[at] == escape ? 2 : 1;
            tokens.push_back({output, at, size, 0, 0});
            at += size;
            ++output;
            continue;
        }
        const std::uint32_t code = stream[at + 1];
        const std::uint32_t value = code > escape ? code - 1 : code;
        std::size_t next = at + 2;
        std::uint32_t length = (value >> 3) + 4;
        if (value & 4) length += std::uint32_t{stream[next++]} << 5;
        std::uint32_t distance = previous + 1;
        if ((value & 3) != 3) {
            distance = 0;
            for (std::uint32_t k = 0; k <= (value & 3); ++k) distance |= std::uint32_t{stream[next++]} << (8 * k);
            distance += 1;
        }
        previous = distance;
        tokens.push_back({output, at, next - at, length, distance});
        output += length;
        at = next;
    }
    return tokens;
}

std::optional<Token> token_at(const Bytes& stream, std::size_t output_position) {
    for (const Token& token : tokens_of(stream))
        if (token.output_position == output_position) return token;
    return std::nullopt;
}

// ---------------------------------------------------------------- exact bytes

struct ExactCase {
    const char* name;
    Bytes input;
    Bytes stream;
};

class CodecExact : public testing::TestWithParam<ExactCase> {};

TEST_P(CodecExact, EncodesToTheseBytesAndBack) {
    const ExactCase& c = GetParam();
    EXPECT_EQ(encode(c.input), c.stream);
    EXPECT_EQ(decode(c.stream), c.input);
}

Bytes times(std::size_t count, std::uint8_t byte) { return Bytes(count, byte); }

Bytes every_value_but_zero_twice() {
    Bytes out;
    for (int round = 0; round < 2; ++round)
        for (int value = 1; value < 256; ++value) out.push_back(static_cast<std::uint8_t>(value));
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, CodecExact,
    testing::Values(ExactCase{"empty", {}, {0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0xFF}},
                    ExactCase{"abcd", bytes_of("abcd"), {0x04, 0, 0, 0, 0x0D, 0, 0, 0, 0xFF, 0x61, 0x62, 0x63, 0x64}},
                    // The repeat begins within the last four bytes, which never start a match.
                    ExactCase{"abcdabcd", bytes_of("abcdabcd"), concat({header(8, 0x11, 0xFF), bytes_of("abcdabcd")})},
                    ExactCase{"abcdabcde", bytes_of("abcdabcde"),
                              concat({header(9, 0x11, 0xFF), bytes_of("abcd"), {0xFF, 0x00, 0x03, 0x65}})},
                    // Distance 1 overlapping its own output.
                    ExactCase{"a_times_8", times(8, 'a'), {0x08, 0, 0, 0, 0x0D, 0, 0, 0, 0xFF, 0x61, 0xFF, 0x18, 0x00}},
                    // Length 35 is the longest without the extra length byte.
                    ExactCase{"a_times_36", times(36, 'a'), concat({header(36, 13, 0xFF), {0x61, 0xFF, 0xF8, 0x00}})},
                    ExactCase{"a_times_37", times(37, 'a'),
                              concat({header(37, 14, 0xFF), {0x61, 0xFF, 0x04, 0x01, 0x00}})},
                    // Every value but 0 occurs, so 0 escapes and every code byte is v + 1:
                    // length 255 (v = 0xDC, extra 7) at distance 255 (field FE).
                    ExactCase{"escape_zero", every_value_but_zero_twice(),
                              [] {
                                  Bytes out = header(510, 268, 0x00);
                                  for (int value = 1; value < 256; ++value)
                                      out.push_back(static_cast<std::uint8_t>(value));
                                  out.insert(out.end(), {0x00, 0xDD, 0x07, 0xFE});
                                  return out;
                              }()},
                    // Every value once: all counts equal, so 255 escapes and is doubled.
                    ExactCase{"escape_literal_doubled",
                              [] {
                                  Bytes out;
                                  for (int value = 0; value < 256; ++value)
                                      out.push_back(static_cast<std::uint8_t>(value));
                                  return out;
                              }(),
                              [] {
                                  Bytes out = header(256, 9 + 257, 0xFF);
                                  for (int value = 0; value < 256; ++value)
                                      out.push_back(static_cast<std::uint8_t>(value));
                                  out.push_back(0xFF);
                                  return out;
                              }()}),
    [](const testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- distances

struct DistanceCase {
    const char* name;
    std::uint32_t distance;
    std::uint32_t repeat;        // bytes repeated at that distance
    std::optional<Bytes> token;  // the expected match token, or none: literals
};

class CodecDistance : public testing::TestWithParam<DistanceCase> {};

// A pattern of values that occur nowhere else, again `distance` bytes later.
// No match can cover its second copy except one from the first.
TEST_P(CodecDistance, WritesTheSmallestFieldOrALiteralWhenNothingIsSaved) {
    const DistanceCase& c = GetParam();
    Bytes pattern;
    for (std::uint32_t k = 0; k < c.repeat; ++k) pattern.push_back(static_cast<std::uint8_t>(0xF0 + k));
    const Bytes input = concat({pattern, filler(c.distance - c.repeat, c.distance), pattern, {0x01}});
    const Bytes stream = encode(input);
    ASSERT_EQ(decode(stream), input);
    const std::optional<Token> token = token_at(stream, c.distance);
    ASSERT_TRUE(token.has_value());
    if (!c.token) {
        EXPECT_EQ(token->length, 0u);
        return;
    }
    const Bytes written(stream.begin() + token->stream_offset, stream.begin() + token->stream_offset + token->size);
    Bytes expected = {stream[8]};
    expected.insert(expected.end(), c.token->begin(), c.token->end());
    EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(Fields, CodecDistance,
                         testing::Values(
                             // Code bytes: length 8 is v = 4 << 3, plus the mode.
                             DistanceCase{"d255_one_byte", 255, 8, Bytes{0x20, 0xFE}},
                             DistanceCase{"d256_two_bytes", 256, 8, Bytes{0x21, 0xFF, 0x00}},
                             DistanceCase{"d65535_two_bytes", 65535, 8, Bytes{0x21, 0xFE, 0xFF}},
                             DistanceCase{"d65536_three_bytes", 65536, 8, Bytes{0x22, 0xFF, 0xFF, 0x00}},
                             // Four bytes that far back save nothing (score -1); five save one.
                             DistanceCase{"d65536_four_bytes_literal", 65536, 4, std::nullopt},
                             DistanceCase{"d65536_five_bytes", 65536, 5, Bytes{0x0A, 0xFF, 0xFF, 0x00}},
                             DistanceCase{"d255_four_bytes", 255, 4, Bytes{0x00, 0xFE}},
                             DistanceCase{"d256_four_bytes", 256, 4, Bytes{0x01, 0xFF, 0x00}}),
                         [](const testing::TestParamInfo<DistanceCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the choice

struct ChoiceCase {
    const char* name;
    Bytes input;
    std::size_t position;  // where the query copy starts
    std::uint32_t length;
    std::uint32_t distance;
};

class CodecChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(CodecChoice, PicksTheBestScoreAndTheNearestAmongEquals) {
    const ChoiceCase& c = GetParam();
    const Bytes stream = encode(c.input);
    EXPECT_EQ(stream, arc::test::lz_reference_encode(c.input).bytes);
    const std::optional<Token> token = token_at(stream, c.position);
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->length, c.length);
    EXPECT_EQ(token->distance, c.distance);
}

// key + filler + key[0, near_length) + tail + key + end; the query (last copy)
// has a farther candidate of `far_length` and a nearer one of `near_length`.
ChoiceCase choice(const char* name, std::uint32_t far_length, std::uint32_t near_length, std::size_t gap,
                  std::uint32_t length, bool nearer_wins) {
    Bytes key;
    for (std::uint32_t k = 0; k < far_length; ++k) key.push_back(static_cast<std::uint8_t>(0x80 + k));
    const Bytes far = concat({key, {0x01}});
    const Bytes near = concat({Bytes(key.begin(), key.begin() + near_length), {0x02}});
    const Bytes query = concat({key, {0x03}});
    const Bytes input = concat({far, filler(gap, 7), near, filler(20, 8), query, filler(8, 9)});
    const std::size_t position = far.size() + gap + near.size() + 20;
    const std::size_t distance = nearer_wins ? position - (far.size() + gap) : position;
    return {name, input, position, length, static_cast<std::uint32_t>(distance)};
}

INSTANTIATE_TEST_SUITE_P(Rule, CodecChoice,
                         testing::Values(
                             // 36 bytes need the extra length byte, so they score what 35 do.
                             choice("length35_near_beats_length36_far", 36, 35, 10, 35, true),
                             choice("equal_lengths_nearer_wins", 12, 12 - 0, 10, 12, true),
                             choice("longer_far_beats_shorter_near", 20, 12, 10, 20, false),
                             // A distance over 255 costs one byte: 6 far scores what 5 near do.
                             choice("length5_near_beats_length6_beyond_255", 6, 5, 300, 5, true),
                             choice("length7_beyond_255_beats_length5_near", 7, 5, 300, 7, false)),
                         [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- against the model

struct ModelCase {
    std::uint32_t size;
    int alphabet;
};

class CodecModel : public testing::TestWithParam<ModelCase> {};

TEST_P(CodecModel, MatchesThePlainRuleByteForByte) {
    const ModelCase& c = GetParam();
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        const Bytes input = random_bytes(c.size, c.alphabet, seed * 1000 + c.size);
        const Bytes stream = encode(input);
        ASSERT_EQ(stream, arc::test::lz_reference_encode(input).bytes) << "seed " << seed;
        ASSERT_EQ(decode(stream), input) << "seed " << seed;
    }
}

// Sizes around the steps of the window (512, 1024 and so on; 102400 where the
// kept tables change) over small alphabets, which make long chains.
INSTANTIATE_TEST_SUITE_P(TableSteps, CodecModel, testing::ValuesIn([] {
                             std::vector<ModelCase> cases;
                             for (std::uint32_t size : {5u, 6u, 40u, 511u, 512u, 513u, 1023u, 1024u, 1025u, 4096u})
                                 for (int alphabet : {1, 2, 3, 4, 16}) cases.push_back({size, alphabet});
                             for (std::uint32_t size : {102399u, 102400u})
                                 for (int alphabet : {2, 3, 4, 40}) cases.push_back({size, alphabet});
                             return cases;
                         }()),
                         [](const testing::TestParamInfo<ModelCase>& info) {
                             return "n" + std::to_string(info.param.size) + "_alphabet" +
                                    std::to_string(info.param.alphabet);
                         });

// Text-like inputs: words from a small vocabulary, with runs and the escape
// value sprinkled in, which reach every length class.
TEST(CodecModelShapes, MatchesThePlainRuleOnWordsAndRuns) {
    std::mt19937 random(42);
    const std::vector<std::string> words = {"the ",  "archive ", "codec ",
                                            "a",     "\xff",     "zzzz",
                                            "tree ", "window\n", "0000000000000000000000000000000000000000"};
    for (std::uint32_t size : {600u, 5000u, 70000u, 140000u}) {
        Bytes input;
        while (input.size() < size) {
            const std::string& word = words[random() % words.size()];
            input.insert(input.end(), word.begin(), word.end());
            if (random() % 50 == 0) input.insert(input.end(), random() % 9000, static_cast<std::uint8_t>(random()));
        }
        input.resize(size);
        const Bytes stream = encode(input);
        ASSERT_EQ(stream, arc::test::lz_reference_encode(input).bytes) << size;
        ASSERT_EQ(decode(stream), input) << size;
    }
}

// Over 1 MiB the window stops at 1048576 bytes: a repeat exactly that far
// back is used, one a byte farther is not (every byte of it stays a literal).
// Repeats of every length and distance elsewhere cross the encoder's block
// boundaries.
TEST(CodecModelShapes, WindowEndsAtExactly1048576BytesBack) {
    constexpr std::uint32_t window = 1048576;
    Bytes input = random_bytes(2 * window + 4096, 256, 99);
    std::mt19937 random(5);
    for (int copy = 0; copy < 4000; ++copy) {
        const std::size_t length = 4 + random() % 400;
        const std::size_t to = 10000 + random() % (input.size() - 10000 - length);
        const std::size_t back = 1 + random() % std::min<std::size_t>(to - 10000, window + 2);
        if (to + length > window && to < window + 20000) continue;                      // keeps the repeats below apart
        for (std::size_t k = 0; k < length; ++k) input[to + k] = input[to - back + k];  // overlap repeats
    }
    const std::size_t at_window = 1000, beyond = 3000;
    std::copy_n(input.begin() + at_window, 64, input.begin() + at_window + window);
    std::copy_n(input.begin() + beyond, 64, input.begin() + beyond + window + 1);

    const Bytes stream = encode(input);
    const arc::test::LzReferenceStream model = arc::test::lz_reference_encode(input);
    ASSERT_EQ(stream, model.bytes);
    ASSERT_EQ(decode(stream), input);

    const auto match_at = [&](std::size_t position) -> std::optional<arc::test::LzReferenceMatch> {
        for (const auto& match : model.matches)
            if (match.position == position) return match;
        return std::nullopt;
    };
    const auto exact = match_at(at_window + window);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->distance, window);
    EXPECT_GE(exact->length, 64u);
    for (std::size_t k = 0; k < 64; ++k) EXPECT_FALSE(match_at(beyond + window + 1 + k).has_value()) << k;
    for (const auto& match : model.matches) EXPECT_LE(match.distance, window);
}

// ---------------------------------------------------------------- round trips

enum class Shape { random, text, zeros, period3, ramp, pcm_with_silence, sparse };

Bytes shaped(Shape shape, std::size_t size) {
    std::mt19937 random(static_cast<std::uint32_t>(size) * 7 + static_cast<std::uint32_t>(shape));
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        switch (shape) {
            case Shape::random:
                out[i] = static_cast<std::uint8_t>(random());
                break;
            case Shape::text:
                out[i] = static_cast<std::uint8_t>("lorem ipsum dolor sit amet "[random() % 27]);
                break;
            case Shape::zeros:
                out[i] = 0;
                break;
            case Shape::period3:
                out[i] = static_cast<std::uint8_t>("xyz"[i % 3]);
                break;
            case Shape::ramp:
                out[i] = static_cast<std::uint8_t>(i / 7);
                break;
            case Shape::pcm_with_silence:
                out[i] = (i / 4096) % 2 ? 0 : static_cast<std::uint8_t>(128 + 100 * ((i / 2) % 50) / 50 - random() % 3);
                break;
            case Shape::sparse:
                out[i] = random() % 97 == 0 ? static_cast<std::uint8_t>(random()) : 0;
                break;
        }
    }
    return out;
}

class CodecRoundTrip : public testing::TestWithParam<std::tuple<Shape, std::size_t>> {};

TEST_P(CodecRoundTrip, DecodesToTheInputWithinTheBound) {
    const auto [shape, size] = GetParam();
    const Bytes input = shaped(shape, size);
    const std::uint64_t bound = arc::encode_bound(static_cast<std::uint32_t>(size));
    Bytes stream(bound + 64, 0xA5);
    const int stream_size = ARC_Encode(input.data(), static_cast<std::uint32_t>(size), stream.data());
    ASSERT_GE(stream_size, 9);
    ASSERT_LE(static_cast<std::uint64_t>(stream_size), bound);
    EXPECT_TRUE(std::all_of(stream.begin() + stream_size, stream.end(), [](std::uint8_t b) { return b == 0xA5; }));
    stream.resize(stream_size);
    EXPECT_EQ(decode(stream), input);
}

INSTANTIATE_TEST_SUITE_P(SizesAndShapes, CodecRoundTrip,
                         testing::Combine(testing::Values(Shape::random, Shape::text, Shape::zeros, Shape::period3,
                                                          Shape::ramp, Shape::pcm_with_silence, Shape::sparse),
                                          testing::Values(1, 4, 5, 9, 16, 255, 256, 257, 8195, 8196, 8200, 65536, 65537,
                                                          300000, 1048575, 1048576, 1048577, 3 * 1048576 + 5)));

// The worst case of the bound: every value equally often and no repeat, so the
// escape byte is as frequent as it can be and nothing compresses.
TEST(CodecBound, IncompressibleInputFillsTheBoundExactlyAtMost) {
    Bytes input;
    std::mt19937 random(3);
    for (int round = 0; round < 64; ++round) {
        Bytes values(256);
        for (int v = 0; v < 256; ++v) values[v] = static_cast<std::uint8_t>(v);
        std::shuffle(values.begin(), values.end(), random);
        input.insert(input.end(), values.begin(), values.end());
    }
    const Bytes stream = encode(input);
    EXPECT_LE(stream.size(), arc::encode_bound(static_cast<std::uint32_t>(input.size())));
    EXPECT_EQ(stream[8], 0xFF);  // all equal: the highest value escapes
    EXPECT_EQ(decode(stream), input);
}

TEST(CodecEncode, FailsCleanlyWithoutItsWorkBlock) {
    const Bytes input = bytes_of("abcdabcdabcd");
    Bytes stream(64, 0xA5);
    platform::test::fail_nth_allocation(1);
    EXPECT_EQ(ARC_Encode(input.data(), static_cast<std::uint32_t>(input.size()), stream.data()), arc::codec_failure);
    EXPECT_EQ(stream, Bytes(64, 0xA5));
    EXPECT_EQ(platform::test::live_allocations(), 0u);
    EXPECT_GE(ARC_Encode(input.data(), static_cast<std::uint32_t>(input.size()), stream.data()), 9);
    EXPECT_EQ(platform::test::live_allocations(), 0u);
}

// No state is shared between calls: encodes and decodes on several threads
// at once give what they give alone.
TEST(CodecThreads, ConcurrentCallsGiveTheSameStreams) {
    std::vector<Bytes> inputs, streams;
    for (int k = 0; k < 4; ++k) {
        inputs.push_back(shaped(static_cast<Shape>(k + 1), 200000 + 1000 * k));
        streams.push_back(encode(inputs.back()));
    }
    std::vector<int> mismatches(inputs.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < inputs.size(); ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < 3; ++round) {
                Bytes stream(arc::encode_bound(static_cast<std::uint32_t>(inputs[k].size())));
                stream.resize(
                    ARC_Encode(inputs[k].data(), static_cast<std::uint32_t>(inputs[k].size()), stream.data()));
                Bytes output(inputs[k].size());
                const int size = ARC_Decode(stream.data(), output.data());
                if (stream != streams[k] || size != static_cast<int>(output.size()) || output != inputs[k])
                    ++mismatches[k];
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(inputs.size(), 0));
}

// ---------------------------------------------------------------- decoding

struct DecodeCase {
    const char* name;
    Bytes stream;
    Bytes output;
};

class CodecDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(CodecDecode, ProducesTheseBytes) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decode(c.stream), c.output);
}

Bytes repeated(const std::string& period, std::size_t size) {
    Bytes out;
    while (out.size() < size) out.push_back(static_cast<std::uint8_t>(period[out.size() % period.size()]));
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CodecDecode,
    testing::Values(
        // Mode 3 reuses the previous distance plus one: 5, then 6.
        DecodeCase{"mode3_after_distance_5",
                   stream_of(14, 0xFF, concat({bytes_of("abcdef"), {0xFF, 0x00, 0x04}, {0xFF, 0x03}})),
                   bytes_of("abcdefbcdeefbc")},
        DecodeCase{"mode3_as_first_match", stream_of(6, 0xFF, concat({bytes_of("ab"), {0xFF, 0x03}})),
                   bytes_of("abbbbb")},
        // Length 100 (v = 4: low bits 0, extra flag; x = 3) at distance 3.
        DecodeCase{"length100_distance3", stream_of(103, 0xFF, concat({bytes_of("abc"), {0xFF, 0x04, 0x03, 0x02}})),
                   repeated("abc", 103)},
        // Code bytes above the escape byte stand for one less.
        DecodeCase{"code_above_escape", stream_of(8, 0x00, concat({bytes_of("abcd"), {0x00, 0x01, 0x03}})),
                   bytes_of("abcdabcd")},
        // The format allows what the encoder never writes: a 1-byte field of
        // 255, a 2-byte field of 65535, the longest length.
        DecodeCase{"length8195_distance1", stream_of(8196, 0xFF, {0x61, 0xFF, 0xFC, 0xFF, 0x00}), Bytes(8196, 'a')},
        DecodeCase{"field_255_distance_256", stream_of(260, 0xFE, concat({repeated("xy", 256), {0xFE, 0x00, 0xFF}})),
                   repeated("xy", 260)}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// The output a well-formed stream stands for, token by token, byte by byte.
Bytes reference_decode(const Bytes& stream) {
    Bytes out;
    for (const Token& token : tokens_of(stream)) {
        if (token.length == 0) {
            out.push_back(stream[token.stream_offset + token.size - 1]);
            continue;
        }
        for (std::uint32_t k = 0; k < token.length; ++k) out.push_back(out[out.size() - token.distance]);
    }
    return out;
}

// Where the tokens under test stand: the decoder reads them far from both
// ends of the stream, near the end with eight stream bytes left, and last.
enum class Place { far_from_the_ends, near_the_end, last };

struct TokenKindCase {
    const char* name;
    Bytes tokens;  // with escape byte 0x10: codes from 0x10 on stand for one less
};

class CodecTokenKinds : public testing::TestWithParam<std::tuple<TokenKindCase, Place>> {};

TEST_P(CodecTokenKinds, DecodeAlikeWhereverTheyStand) {
    const auto& [c, place] = GetParam();
    constexpr std::uint8_t escape = 0x10;  // the filler never holds it
    const std::size_t suffix = place == Place::far_from_the_ends ? 9000 : place == Place::near_the_end ? 8 : 0;
    Bytes stream = stream_of(0, escape, concat({filler(300, 1), c.tokens, filler(suffix, 2)}));
    const Bytes expected = reference_decode(stream);
    for (int i = 0; i < 4; ++i) stream[i] = static_cast<std::uint8_t>(expected.size() >> (8 * i));
    EXPECT_EQ(decode(stream), expected);
    Bytes output(expected.size());
    EXPECT_EQ(arc::decode<arc::DecodeChecks::unchecked>(stream.data(), stream.size(), output.data(), output.size()),
              static_cast<int>(expected.size()));
    EXPECT_EQ(output, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CodecTokenKinds,
    testing::Combine(testing::Values(TokenKindCase{"escaped_literal", {0x10, 0x10}},
                                     // Length 4 (v = 0), 1-byte field: distance 7.
                                     TokenKindCase{"mode0", {0x10, 0x00, 0x06}},
                                     // Length 100 (v = 5: extra flag, mode 1; x = 3), 2-byte field: distance 259.
                                     TokenKindCase{"mode1_extra_length", {0x10, 0x05, 0x03, 0x02, 0x01}},
                                     // Length 35 (v = 31 << 3 | 2 = 250, code 251), 3-byte field: distance 200.
                                     TokenKindCase{"mode2_code_above_escape", {0x10, 0xFB, 0xC7, 0x00, 0x00}},
                                     // Mode 3 after distance 7: distance 8, length 12 (v = 8 << 3 | 3 = 67, code 68).
                                     TokenKindCase{"mode3", {0x10, 0x00, 0x06, 0x10, 0x44}}),
                     testing::Values(Place::far_from_the_ends, Place::near_the_end, Place::last)),
    [](const testing::TestParamInfo<std::tuple<TokenKindCase, Place>>& info) {
        const Place place = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) + (place == Place::far_from_the_ends ? "_far"
                                                            : place == Place::near_the_end    ? "_near_the_end"
                                                                                              : "_last");
    });

TEST(CodecDecode, SizeQueryReadsOnlyTheHeader) {
    const Bytes stream = encode(times(1000, 'q'));
    Bytes header_only(stream.begin(), stream.begin() + 9);  // the tokens are not even there
    EXPECT_EQ(ARC_Decode(header_only.data(), nullptr), 1000);
    EXPECT_EQ(ARC_Decode(header(0, 9, 0xFF).data(), nullptr), 0);
}

TEST(CodecDecode, ExactCapacityWorksOneByteShortFails) {
    const Bytes input = shaped(Shape::text, 5000);
    const Bytes stream = encode(input);
    Bytes output(input.size() + 32, 0);
    EXPECT_EQ(arc::decode(stream.data(), stream.size(), output.data(), input.size()), 5000);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), output.begin()));
    EXPECT_EQ(arc::decode(stream.data(), stream.size(), output.data(), input.size() - 1), arc::codec_failure);
    EXPECT_EQ(arc::decode(stream.data(), stream.size() - 1, output.data(), input.size()), arc::codec_failure);
    EXPECT_EQ(arc::decode(stream.data(), 8, output.data(), input.size()), arc::codec_failure);
}

Bytes repeated_token(const Bytes& token, int count) {
    Bytes out;
    for (int k = 0; k < count; ++k) out.insert(out.end(), token.begin(), token.end());
    return out;
}

struct BrokenCase {
    const char* name;
    Bytes stream;
};

class CodecBroken : public testing::TestWithParam<BrokenCase> {};

// A broken stream fails, and the decoder writes nothing past the decoded
// size it declares (the guard bytes after it stay untouched).
TEST_P(CodecBroken, IsRefusedWithinItsBounds) {
    const BrokenCase& c = GetParam();
    const int declared = ARC_Decode(c.stream.data(), nullptr);
    const std::size_t room = declared > 0 ? static_cast<std::size_t>(declared) : 0;
    Bytes output(room + 64, 0xA5);
    EXPECT_EQ(ARC_Decode(c.stream.data(), output.data()), arc::codec_failure);
    EXPECT_TRUE(std::all_of(output.begin() + room, output.end(), [](std::uint8_t b) { return b == 0xA5; }));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CodecBroken,
    testing::Values(
        BrokenCase{"stream_size_below_9", header(0, 8, 0xFF)},
        BrokenCase{"decoded_size_over_int_max", header(0x80000000u, 9, 0xFF)},
        BrokenCase{"escape_at_the_end", stream_of(2, 0xFF, {0x61, 0xFF})},
        // The stream's last byte an escape byte 0: past the end lies nothing,
        // not a second 0 that would make it a literal.
        BrokenCase{"escape_0_at_the_end", stream_of(2, 0x00, {0x61, 0x00})},
        BrokenCase{"distance_field_cut", stream_of(8, 0xFF, {0x61, 0x62, 0xFF, 0x01, 0x00})},
        BrokenCase{"extra_byte_cut", stream_of(60, 0xFF, {0x61, 0xFF, 0x04})},
        BrokenCase{"first_token_a_match", stream_of(4, 0xFF, {0xFF, 0x00, 0x00})},
        BrokenCase{"mode3_first_with_no_output", stream_of(4, 0xFF, {0xFF, 0x03})},
        BrokenCase{"distance_beyond_output", stream_of(8, 0xFF, {0x61, 0x62, 0x63, 0x64, 0xFF, 0x00, 0x04})},
        BrokenCase{"match_beyond_decoded_size", stream_of(7, 0xFF, {0x61, 0x62, 0x63, 0x64, 0xFF, 0x00, 0x03})},
        BrokenCase{"literal_beyond_decoded_size", stream_of(2, 0xFF, {0x61, 0x62, 0x63})},
        BrokenCase{"escaped_literal_beyond_decoded_size", stream_of(1, 0xFF, {0x61, 0xFF, 0xFF})},
        BrokenCase{"tokens_end_short", stream_of(10, 0xFF, {0x61, 0x62, 0x63})},
        BrokenCase{"long_literal_run_beyond_decoded_size", stream_of(20, 0xFF, Bytes(40, 0x61))},
        BrokenCase{"long_match_beyond_decoded_size", stream_of(100, 0xFF, {0x61, 0xFF, 0x04, 0x03, 0x00})},
        // Far from both ends, where the decoder checks distances alone: a
        // distance of 16777216 after 24586 bytes, tokens to spare after it.
        BrokenCase{"distance_beyond_output_far_from_the_ends",
                   stream_of(1 + 6 * 8195 + 4 + 10, 0xFF,
                             concat({{0x61},
                                     repeated_token({0xFF, 0xFC, 0xFF, 0x00}, 3),
                                     {0xFF, 0x02, 0xFF, 0xFF, 0xFF},
                                     bytes_of("bbbbb"),
                                     repeated_token({0xFF, 0xFC, 0xFF, 0x00}, 3),
                                     bytes_of("ccccc")}))}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// A stream whose header claims fewer token bytes than it has is cut at every
// possible length: each cut is refused, none reads past its stream size.
TEST(CodecBroken, EveryShorterStreamSizeIsRefused) {
    const Bytes stream = encode(shaped(Shape::text, 3000));
    Bytes output(3000 + 64);
    for (std::uint32_t size = 0; size < stream.size(); ++size) {
        Bytes cut(stream.begin(), stream.begin() + std::max<std::uint32_t>(size, 9));
        for (int i = 0; i < 4; ++i) cut[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        EXPECT_EQ(arc::decode(cut.data(), cut.size(), output.data(), 3000), arc::codec_failure) << size;
    }
}

}  // namespace
