// Pictures: the chunk pre-check and its compression bound, pictures the test
// makes itself (with the project's own writer or byte by byte), damaged
// files, LoadGraph and the line it reports when a picture cannot be loaded,
// and the sweep over the large PNG suite in ../shared (skipped without it).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "kit/draw/png_chunks.h"
#include "kit/draw/png_codec.h"
#include "kit/file_source.h"
#include "kit/resource_budget.h"
#include "platform/instruments.h"
#include "platform/log.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ---- Pictures made byte by byte ----------------------------------------------

void put_be32(Bytes& out, uint32_t v) {
    // Writes the four bytes most significant first, as PNG stores every length, size and CRC; for
    // example 13 becomes 00 00 00 0D.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Builds one chunk as its length, its four-letter type, its data and a CRC. The type must have
// exactly four characters, because four are read from it. Empty data gives a 12-byte chunk, such
// as IEND.
Bytes chunk(const char* type, const Bytes& data) {
    Bytes out;
    put_be32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC runs over the type and then continues over the data, but never over the length
    // field. An empty data block leaves the CRC of the type alone.
    const uLong crc =
        crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data.data(), static_cast<uInt>(data.size()));
    put_be32(out, static_cast<uint32_t>(crc));
    return out;
}

// Lays out the 13 bytes of IHDR: width and height in four bytes each, then bit depth, colour type,
// two zero bytes for compression and filter method, and interlace.
Bytes header_data(const kit::PngHeader& h) {
    Bytes out;
    put_be32(out, h.width);
    put_be32(out, h.height);
    out.insert(out.end(), {h.bit_depth, h.colour_type, 0, 0, h.interlace});
    return out;
}

// compress2 at level 9 makes a zlib stream (header, deflate data and Adler checksum), which is
// what IDAT carries. size starts as the worst case and comes back as the real length, so resize
// trims the buffer. On failure the EXPECT records it, but the buffer is still returned.
Bytes deflated(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// A PNG file: the signature, IHDR, the chunks given, one IDAT of
// image_data, IEND.
Bytes png_file(const kit::PngHeader& header, const Bytes& image_data, const std::vector<Bytes>& chunks = {}) {
    // The eight-byte PNG signature.
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // IHDR always comes first and is 25 bytes, so the next chunk starts at offset 33. Chunks
    // passed by the caller go between IHDR and the image-data IDAT, so an extra IDAT given here
    // comes before the one built from image_data.
    for (const Bytes& piece : {chunk("IHDR", header_data(header))}) out.insert(out.end(), piece.begin(), piece.end());
    for (const Bytes& piece : chunks) out.insert(out.end(), piece.begin(), piece.end());
    // IEND is always the last 12 bytes. So without_tail(file, 12) removes exactly IEND, and size()
    // - 13 is the final CRC byte of the chunk just before it.
    for (const Bytes& piece : {chunk("IDAT", image_data), chunk("IEND", {})}) {
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

// A picture's samples (channels a pixel, row by row) at a bit depth.
struct Samples {
    // The header sets width, height, depth and interlace for rows_of and raw_data.
    kit::PngHeader header;
    // The number of samples per pixel: 1 for grey or palette, 2 for grey+alpha, 3 for RGB, 4 for
    // RGBA.
    int channels;
    // Holds width * height * channels values, indexed as (y * width + x) * channels + c. Below 8
    // bits a value must fit in the depth, because it is ORed in without a mask.
    std::vector<uint16_t> values;
};

// The filtered rows (filter 0) of the pixels (x0 + i*dx, y0 + j*dy).
Bytes rows_of(const Samples& s, uint32_t x0, uint32_t y0, uint32_t dx, uint32_t dy) {
    Bytes out;
    const int depth = s.header.bit_depth;
    for (uint32_t y = y0; y < s.header.height; y += dy) {
        if (x0 >= s.header.width) break;  // an empty pass has no rows
        out.push_back(0);
        int bits = 0;
        uint8_t partial = 0;
        for (uint32_t x = x0; x < s.header.width; x += dx) {
            for (int c = 0; c < s.channels; ++c) {
                const uint16_t v = s.values[(static_cast<size_t>(y) * s.header.width + x) * s.channels + c];
                if (depth == 16) {
                    out.push_back(static_cast<uint8_t>(v >> 8));
                    out.push_back(static_cast<uint8_t>(v));
                } else if (depth == 8) {
                    out.push_back(static_cast<uint8_t>(v));
                } else {
                    // The shift 8 - depth - bits places each sample just below the ones already
                    // packed. At depth 1 the samples 1,0,1,1,0,0,0,1 become 0b10110001.
                    partial = static_cast<uint8_t>(partial | v << (8 - depth - bits));
                    bits += depth;
                    if (bits == 8) {
                        out.push_back(partial);
                        partial = 0;
                        bits = 0;
                    }
                }
            }
        }
        // Every row ends on a byte boundary, so a half-filled last byte is flushed with its low
        // bits left at zero.
        if (bits > 0) out.push_back(partial);
    }
    return out;
}

// The image data the samples need, plain or in the seven Adam7 passes.
Bytes raw_data(const Samples& s) {
    // Interlace 0 means one plain pass over every pixel.
    if (s.header.interlace == 0) return rows_of(s, 0, 0, 1, 1);
    // Each entry is {x0, y0, dx, dy} for one Adam7 pass, in pass order. The passes are written one
    // after another, and each is filtered as its own small picture.
    const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    Bytes out;
    for (const auto& p : passes) {
        const Bytes pass = rows_of(s, p[0], p[1], p[2], p[3]);
        out.insert(out.end(), pass.begin(), pass.end());
    }
    return out;
}

// A complete file with no extra chunks, so tests can compare against it byte for byte.
Bytes png_of(const Samples& s) { return png_file(s.header, deflated(raw_data(s))); }

// Colour types follow PNG: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA. Interlace defaults to
// plain.
kit::PngHeader header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour, uint8_t interlace = 0) {
    return {width, height, depth, colour, interlace};
}

// ---- The pre-check -----------------------------------------------------------

struct RawCase {
    const char* name;
    kit::PngHeader header;
    // The size png_raw_bytes should report: all filtered rows before compression, counting filter
    // bytes.
    uint64_t raw_bytes;
};

// gtest prints the parameter by its name instead of dumping the struct's bytes.
void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

class PngRawBytes : public ::testing::TestWithParam<RawCase> {};

// Exact capacity passes and one IDAT byte fewer does not; the bytes of two
// IDAT chunks count together.
TEST_P(PngRawBytes, BoundHoldsAtExactCapacity) {
    // capacity is raw_bytes divided by deflate_max_expansion, rounded up. That is the fewest IDAT
    // bytes that could still inflate to the whole picture.
    const RawCase& c = GetParam();
    EXPECT_EQ(kit::png_raw_bytes(c.header), c.raw_bytes);
    const size_t capacity =
        static_cast<size_t>((c.raw_bytes + kit::deflate_max_expansion - 1) / kit::deflate_max_expansion);
    kit::PngHeader seen;
    Bytes kept;
    // Zero bytes are not a valid zlib stream. So a whole result shows that check_png_chunks only
    // counts IDAT bytes and does not inflate them.
    const Bytes exact = png_file(c.header, Bytes(capacity, 0));
    EXPECT_EQ(kit::check_png_chunks(exact.data(), exact.size(), seen, kept), kit::PngLayout::whole);
    // The capacity is split into capacity - 1 bytes in the extra IDAT plus 1 in the last one, so
    // the check must add them up across chunks.
    const Bytes split = png_file(c.header, Bytes(1, 0), {chunk("IDAT", Bytes(capacity - 1, 0))});
    EXPECT_EQ(kit::check_png_chunks(split.data(), split.size(), seen, kept), kit::PngLayout::whole);
    // One IDAT byte under the bound must be refused as too short.
    const Bytes short_by_one = png_file(c.header, Bytes(capacity - 1, 0));
    EXPECT_EQ(kit::check_png_chunks(short_by_one.data(), short_by_one.size(), seen, kept),
              kit::PngLayout::data_too_short);
}

// Rgba8Plain is 100 rows of 1 filter byte plus 100 * 4 = 400 bytes. Palette4Plain packs 5 four-bit
// pixels into 20 bits, which round up to 3 bytes, plus the filter byte on each of its 3 rows.
// OnePixelAdam7 is 1 filter byte plus 3 samples of 2 bytes.
INSTANTIATE_TEST_SUITE_P(Cases, PngRawBytes,
                         ::testing::Values(RawCase{"Rgba8Plain", header(100, 100, 8, 6), 100 * (1 + 400)},
                                           // The passes of 13x7: 2 + 2 + 2 + 4 + 4 + 8 + 9 bytes.
                                           RawCase{"Grey1Adam7", header(13, 7, 1, 0, 1), 31},
                                           // Only the first pass of a single pixel has a row.
                                           RawCase{"OnePixelAdam7", header(1, 1, 16, 2, 1), 7},
                                           RawCase{"Palette4Plain", header(5, 3, 4, 3), 3 * (1 + 3)}),
                         [](const ::testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

// 0x7FFFFFFF is the largest width and height PNG allows. At 8 bytes a pixel, the product cannot
// fit in 64 bits.
TEST(PngChunks, LargestHeaderSaturatesInsteadOfWrapping) {
    // 2^31 - 1 rows of 16 GiB each: past 64 bits.
    const kit::PngHeader largest = header(0x7FFFFFFF, 0x7FFFFFFF, 16, 6);
    // The result is clamped to the largest value, both plain and interlaced, so the size cannot
    // wrap round to something small.
    EXPECT_EQ(kit::png_raw_bytes(largest), UINT64_MAX);
    EXPECT_EQ(kit::png_raw_bytes(header(0x7FFFFFFF, 0x7FFFFFFF, 16, 6, 1)), UINT64_MAX);
    // 65536 bytes are nowhere near a saturated bound, so a wrapped size is the only way this
    // header could pass the check.
    const Bytes file = png_file(largest, Bytes(65536, 0));
    kit::PngHeader seen;
    Bytes kept;
    EXPECT_EQ(kit::check_png_chunks(file.data(), file.size(), seen, kept), kit::PngLayout::data_too_short);
}

// kept must equal a file built without the gAMA chunk, so the copy drops that chunk and leaves
// every other byte as it was. seen receives the IHDR fields.
TEST(PngChunks, ColourSpaceChunksAreLeftOutOfTheCopy) {
    const Samples s{header(2, 1, 8, 0), 1, {0, 255}};
    const Bytes file = png_file(s.header, deflated(raw_data(s)), {chunk("gAMA", {0, 0, 0xB1, 0x8F})});
    kit::PngHeader seen;
    Bytes kept;
    ASSERT_EQ(kit::check_png_chunks(file.data(), file.size(), seen, kept), kit::PngLayout::whole);
    EXPECT_EQ(kept, png_of(s));
    EXPECT_EQ(seen.width, 2u);
}

// ---- Decoding ----------------------------------------------------------------

struct PixelCase {
    const char* name;
    Samples samples;
    // Expected pixels packed as 0xAARRGGBB, row by row.
    std::vector<uint32_t> argb;
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class PngPixels : public ::testing::TestWithParam<PixelCase> {};

// The decoded width is an int, so the header's width is cast before comparing.
TEST_P(PngPixels, DecodeToTheirStoredValues) {
    const PixelCase& c = GetParam();
    kit::raster::Image image;
    const Bytes file = png_of(c.samples);
    ASSERT_EQ(kit::decode_png(file.data(), file.size(), image), kit::PngResult::decoded);
    EXPECT_EQ(image.width, static_cast<int>(c.samples.header.width));
    EXPECT_EQ(std::vector<uint32_t>(image.pixels.begin(), image.pixels.end()), c.argb);
}

// In BlackAndWhiteOneBit the ninth pixel falls into the high bit of a second byte. In
// SixteenBitRgb each sample keeps its top byte, so 0xFEFF gives 0xFE. In GreyAlphaAdam7, at 3x3
// the second and third passes start at x 4 or y 4 and are empty, and the fourth to seventh passes
// put their pixels back in their places.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngPixels,
    ::testing::Values(
        PixelCase{"BlackAndWhiteOneBit",
                  {header(9, 1, 1, 0), 1, {1, 0, 1, 1, 0, 0, 0, 1, 1}},
                  {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF,
                   0xFFFFFFFF}},
        // A fully transparent pixel keeps its colour at 8 bits.
        PixelCase{
            "RgbaWithTransparentRed", {header(2, 1, 8, 6), 4, {255, 0, 0, 0, 1, 2, 3, 128}}, {0x00FF0000, 0x80010203}},
        // 16-bit samples are scaled, with no gamma change.
        PixelCase{"SixteenBitRgb",
                  {header(2, 1, 16, 2), 3, {0xFFFF, 0, 0x8080, 0x0101, 0x1234, 0xFEFF}},
                  {0xFFFF0080, 0xFF0112FE}},
        PixelCase{
            "GreyAlphaAdam7",
            {header(3, 3, 8, 4, 1), 2, {10, 255, 20, 255, 30, 255, 40, 255, 50, 0, 60, 255, 70, 255, 80, 255, 90, 128}},
            {0xFF0A0A0A, 0xFF141414, 0xFF1E1E1E, 0xFF282828, 0x00323232, 0xFF3C3C3C, 0xFF464646, 0xFF505050,
             0x805A5A5A}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// Red grows by 7 a column and green by 5 a row; blue is always 0x40 and every pixel is opaque.
kit::raster::Image gradient(int width, int height) {
    kit::raster::Image image = kit::raster::make_image(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixels are stored row by row, width to a row.
            image.pixels[static_cast<size_t>(y) * width + x] =
                0xFF000000u | static_cast<uint32_t>(x * 7) << 16 | static_cast<uint32_t>(y * 5) << 8 | 0x40u;
        }
    }
    return image;
}

// A picture written by the resource generator's writer (sRGB chunk and all).
Bytes written_png(const kit::raster::Image& image) {
    // If encoding fails, why is shown in the failure message. The empty result then makes any
    // later decode fail rather than read a missing value.
    std::string why;
    const std::optional<Bytes> file = kit::encode_png(image, kit::PngAlpha::keep, why);
    EXPECT_TRUE(file.has_value()) << why;
    return file.value_or(Bytes{});
}

// The same image is reused after a successful decode, so the empty check proves that a failing
// decode clears what was already there. The cuts leave nothing, only the signature, part of the
// chunks, half the file, and the file without IEND and one more byte.
TEST(Png, WrittenPicturesDecodeAndTruncatedOrEmptyInputsFail) {
    const kit::raster::Image picture = gradient(32, 32);
    const Bytes bytes = written_png(picture);
    kit::raster::Image image;
    ASSERT_EQ(kit::decode_png(bytes.data(), bytes.size(), image), kit::PngResult::decoded);
    EXPECT_EQ(image.pixels, picture.pixels);
    for (size_t cut : {size_t{0}, size_t{8}, size_t{40}, bytes.size() / 2, bytes.size() - 13}) {
        EXPECT_EQ(kit::decode_png(bytes.data(), cut, image), kit::PngResult::damaged) << cut;
        EXPECT_TRUE(image.pixels.empty());
    }
}

// The generator stops on a picture it cannot write, and says which and why.
TEST(Png, PictureWhosePixelsDoNotFillItIsNotWrittenAndSaysWhy) {
    // 15 pixels for a 4x4 picture: one short of width * height.
    kit::raster::Image short_of_pixels = gradient(4, 4);
    short_of_pixels.pixels.pop_back();
    std::string why;
    EXPECT_FALSE(kit::encode_png(short_of_pixels, kit::PngAlpha::drop, why).has_value());
    EXPECT_EQ(why, "picture has no pixels or a wrong pixel count");
}

// The raw data is 2048 * (1 + 2048 * 4) = 16,779,264 zero bytes. Level 9 compresses them as far as
// zlib can, so real zlib output at its densest must not fall foul of the pre-check's bound.
TEST(Png, PictureCompressedAsFarAsZlibGoesDecodes) {
    const Samples zeros{header(2048, 2048, 8, 6), 4, std::vector<uint16_t>(size_t{2048} * 2048 * 4, 0)};
    const Bytes file = png_of(zeros);
    kit::raster::Image image;
    ASSERT_EQ(kit::decode_png(file.data(), file.size(), image), kit::PngResult::decoded) << file.size() << " bytes";
    EXPECT_EQ(image.pixels.size(), size_t{2048} * 2048);
}

struct DamagedCase {
    const char* name;
    Bytes file;
    kit::PngResult expected;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// Takes the file by value and returns a changed copy. at() throws if the offset lies past the end.
Bytes with_byte(Bytes file, size_t at, uint8_t value) {
    file.at(at) = value;
    return file;
}

Bytes flipped(Bytes file, size_t at) {
    file.at(at) ^= 0xFF;
    return file;
}

// count must not exceed the file's size.
Bytes without_tail(Bytes file, size_t count) {
    file.resize(file.size() - count);
    return file;
}

// A 4x4 RGB picture, 8 bits, every sample 100. After the 8-byte signature and the 25-byte IHDR,
// its IDAT length field starts at byte 33.
const Samples small{header(4, 4, 8, 2), 3, std::vector<uint16_t>(48, 100)};

// The 74-byte file that once cost 867 MB: a 16-bit 8192x8192 header whose
// IDAT holds the first 17 bytes of a zlib stream.
Bytes cut_sixteen_bit_header() {
    // 17 bytes of a real zlib stream: a valid start that ends far too early.
    Bytes stream = deflated(Bytes(4096, 0));
    stream.resize(17);
    Bytes file = png_file(header(8192, 8192, 16, 6), stream);
    // 8 signature + 25 IHDR + 12 + 17 IDAT + 12 IEND = 74.
    EXPECT_EQ(file.size(), 74u);
    return file;
}

class PngDamaged : public ::testing::TestWithParam<DamagedCase> {};

// Each damaged file must give its expected result and leave the image with no pixels and width 0.
TEST_P(PngDamaged, FailsBeforeTakingPixelMemory) {
    const DamagedCase& c = GetParam();
    kit::raster::Image image;
    EXPECT_EQ(kit::decode_png(c.file.data(), c.file.size(), image), c.expected);
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(image.width, 0);
}

// Setting byte 33 to 0x7F makes the IDAT claim at least 0x7F000000 bytes. RGB allows only 8 or 16
// bits, so four bits is invalid; 4 * 7 is 4 rows of 1 + 6 bytes. ImageDataTooShortForItsSize needs
// 512 * (1 + 2048) = 1,049,088 raw bytes from a tiny stream. 16384 * 8192 is 2^27 pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngDamaged,
    ::testing::Values(
        DamagedCase{"NotASignature", with_byte(png_of(small), 1, 'X'), kit::PngResult::damaged},
        // The IDAT's length field (at 33) claims more than the file holds.
        DamagedCase{"ChunkPastTheEnd", with_byte(png_of(small), 33, 0x7F), kit::PngResult::damaged},
        DamagedCase{"NoEndChunk", without_tail(png_of(small), 12), kit::PngResult::damaged},
        DamagedCase{"HeaderNotFirst",
                    [] {
                        Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
                        const Bytes rest = png_of(small);
                        const Bytes text = chunk("tEXt", {'a', 0, 'b'});
                        file.insert(file.end(), text.begin(), text.end());
                        file.insert(file.end(), rest.begin() + 8, rest.end());
                        return file;
                    }(),
                    kit::PngResult::damaged},
        DamagedCase{"RgbAtFourBits", png_file(header(4, 4, 4, 2), deflated(Bytes(4 * 7, 0))), kit::PngResult::damaged},
        DamagedCase{"ZeroWidth", png_file(header(0, 4, 8, 0), deflated(Bytes(4, 0))), kit::PngResult::damaged},
        // The last byte of the IDAT's CRC.
        DamagedCase{"ImageDataCrc", flipped(png_of(small), png_of(small).size() - 13), kit::PngResult::damaged},
        DamagedCase{"ImageDataTooShortForItsSize", png_file(header(512, 512, 8, 6), deflated(Bytes(4096, 0))),
                    kit::PngResult::data_too_short},
        DamagedCase{"CutSixteenBitHeaderOf74Bytes", cut_sixteen_bit_header(), kit::PngResult::data_too_short},
        // 2^27 pixels, with IDAT bytes enough to pass the compression bound.
        DamagedCase{"MorePixelsThanAllowed", png_file(header(16384, 8192, 8, 0), Bytes(130100, 0)),
                    kit::PngResult::too_large}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

// The limit counts what the decode holds at once: the picture's 4 bytes a
// pixel, and for a 16-bit file its 8 bytes of samples a pixel too.
TEST(Png, PictureOverTheCallersLimitIsRefusedBeforeDecoding) {
    // A 16x8 RGBA picture at 16 bits, made byte by byte. It is used because this header's writer,
    // written_png, produces an 8-bit file.
    const Samples sixteen_bit{header(16, 8, 16, 6), 4, std::vector<uint16_t>(16 * 8 * 4, 0x1234)};
    const struct {
        const char* name;
        Bytes file;
        int64_t peak_bytes;
    } cases[] = {
        {"8-bit", written_png(gradient(16, 8)), 16 * 8 * 4},
        {"16-bit", png_of(sixteen_bit), 16 * 8 * (4 + 8)},
    };
    // For 16x8, the limits are 512 bytes at 8 bits and 1536 at 16 bits. One byte under must be
    // refused; exactly the limit must decode, so the limit is inclusive.
    for (const auto& c : cases) {
        kit::raster::Image image;
        EXPECT_EQ(kit::decode_png(c.file.data(), c.file.size(), image, c.peak_bytes - 1), kit::PngResult::over_limit)
            << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
        EXPECT_EQ(kit::decode_png(c.file.data(), c.file.size(), image, c.peak_bytes), kit::PngResult::decoded)
            << c.name;
    }
}

// ---- LoadGraph ---------------------------------------------------------------

// A headless kit and a folder of the test's own for its pictures.
class LoadGraphTest : public kit_test::HeadlessKit {
protected:
    // Writes the bytes into the test's folder and returns the full path as a string, ready for the
    // char* that LoadGraph takes.
    std::string put(const std::string& name, const Bytes& bytes) {
        folder_.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return (folder_.path() / name).string();
    }

    // The folder that holds the test's own picture files.
    support::TempFolder folder_;
};

TEST_F(LoadGraphTest, LoadsAPictureAndDrawsIt) {
    // -1 is the failure value that LoadGraph returns.
    const int graph = LoadGraph(put("picture.png", written_png(gradient(32, 32))).c_str(), FALSE);
    ASSERT_NE(graph, -1);
    int width = 0;
    int height = 0;
    // graph_pixels also reports the graph's size through the two out-pointers.
    const auto pixels = kit::headless::graph_pixels(graph, &width, &height);
    EXPECT_EQ(width, 32);
    const kit::raster::Image expected = gradient(32, 32);
    EXPECT_EQ(pixels, std::vector<uint32_t>(expected.pixels.begin(), expected.pixels.end()));
    EXPECT_EQ(DrawGraph(100, 100, graph, FALSE), 0);
    // Drawn at (100, 100), the 32x32 picture covers up to (131, 131), so that screen pixel must be
    // the picture's last one.
    EXPECT_EQ(pixel(KIT_SCREEN_BACK, 131, 131), pixels.back());
}

// A loaded picture keeps its visible runs and its last brightened copy;
// drawn again and again under changing brightness, blend and transparency
// it must look each time as the rasterizer draws it straight.
TEST_F(LoadGraphTest, PictureDrawnUnderChangingStatesLooksAsDrawnStraight) {
    kit::raster::Image picture = gradient(40, 30);
    // Every third pixel loses the top bit of its alpha, so 0xFF becomes 0x7F.
    for (size_t i = 0; i < picture.pixels.size(); i += 3) picture.pixels[i] &= 0x7FFFFFFFu;
    // Every fifth pixel gets alpha 0. Pixels such as 0 and 15 are hit by both loops, so the
    // picture mixes opaque, half and clear pixels.
    for (size_t i = 0; i < picture.pixels.size(); i += 5) picture.pixels[i] &= 0x00FFFFFFu;
    const int graph = LoadGraph(put("picture.png", written_png(picture)).c_str(), FALSE);
    ASSERT_NE(graph, -1);
    const struct {
        const char* name;
        // honour chooses whether transparency is honoured when drawing.
        int bright, blend_param;  // blend_param 255: no blend
        bool honour;
    } steps[] = {
        {"dimmed", 63, 255, false},
        {"dimmed again", 63, 255, false},
        {"another brightness", 128, 255, false},
        {"dimmed and blended", 128, 100, false},
        {"dimmed, honoured", 63, 255, true},
        {"plain", 255, 255, false},
        {"dimmed once more", 63, 255, false},
    };
    // Fills the whole screen with one colour, so blended pixels have a known base.
    DrawBox(0, 0, 800, 600, 0x336699, TRUE);
    // at moves 7 pixels a step, so each draw overlaps what the earlier steps left.
    int at = 0;
    for (const auto& step : steps) {
        at += 7;
        kit::raster::Image want;
        want.width = 800;
        want.height = 600;
        // The expected screen starts from the real screen before each draw, so each step is
        // checked on its own and an earlier mismatch does not carry over.
        const std::vector<uint32_t> before = kit::headless::graph_pixels(KIT_SCREEN_BACK, nullptr, nullptr);
        want.pixels.assign(before.begin(), before.end());
        kit::raster::DrawState state;
        state.bright_red = state.bright_green = state.bright_blue = step.bright;
        state.blend = step.blend_param == 255 ? kit::raster::BlendMode::none : kit::raster::BlendMode::alpha;
        state.blend_param = step.blend_param;
        // The reference: the rasterizer draws the loaded picture straight onto the copy, with the
        // same state.
        kit::raster::draw_image(want, at, at, picture,
                                step.honour ? kit::raster::Transparency::honour : kit::raster::Transparency::ignore,
                                state);
        // The same brightness, blend and transparency, set through the API, for the loaded graph.
        SetDrawBright(step.bright, step.bright, step.bright);
        SetDrawBlendMode(step.blend_param == 255 ? KIT_BLENDMODE_NOBLEND : KIT_BLENDMODE_ALPHA, step.blend_param);
        ASSERT_EQ(DrawGraph(at, at, graph, step.honour ? TRUE : FALSE), 0);
        const std::vector<uint32_t> got = kit::headless::graph_pixels(KIT_SCREEN_BACK, nullptr, nullptr);
        // EXPECT_TRUE on the comparison keeps a failure from printing both 480,000-pixel vectors.
        EXPECT_TRUE(got == std::vector<uint32_t>(want.pixels.begin(), want.pixels.end())) << step.name;
    }
}

TEST_F(LoadGraphTest, EachPictureThatCannotBeLoadedIsNamedWithWhyOnStderr) {
    struct Case {
        std::string path;
        std::string why;
    };
    // A path that does not exist, a name with a byte that is not UTF-8, a source file that is not
    // a PNG, a file whose IDAT is too short, and one over the pixel limit.
    const Case cases[] = {
        {"image/none.png", "missing"},
        {"bad\xff.png", "missing"},
        {KELMORA_SOURCE_DIR "/kit/api/kit.h", "damaged picture"},
        {put("short.png", png_file(header(512, 512, 8, 6), deflated(Bytes(4096, 0)))),
         "damaged picture: its compressed data is too short for the pixels it declares"},
        {put("huge.png", png_file(header(16384, 8192, 8, 0), Bytes(130100, 0))),
         "picture too large: more than 2^26 pixels"},
    };
    // Turns the error log off; the ProblemRecorder still sees each line on stderr.
    platform::set_error_log(platform::ErrorLog::off);  // as the drill has it
    for (const Case& c : cases) {
        // A new recorder for each case, so each case's lines are checked apart.
        platform::test::ProblemRecorder problems;
        EXPECT_EQ(LoadGraph(c.path.c_str(), FALSE), -1) << c.path;
        std::vector<std::string> expected = {c.path + ": " + c.why};
        // The first missing picture also names the folder searched, once.
        if (&c == &cases[0]) {
            expected.insert(expected.begin(), "resources searched for in " + std::filesystem::current_path().string());
        }
        EXPECT_EQ(problems.lines(), expected);
    }
}

// Every path opened while one picture loads, each with the times it was
// opened.
std::map<std::u16string, int> opened_while_loading(const std::string& path) {
    // Records every file opened during this one LoadGraph; its result is ignored.
    platform::test::PlainOpenRecorder opens;
    LoadGraph(path.c_str(), FALSE);
    std::map<std::u16string, int> times;
    for (const std::u16string& opened : opens.paths()) ++times[opened];
    return times;
}

// A load opens its file once: the walk for an archive that may hold the
// picture, and the loose file after it, happen once each. A picture that
// cannot be opened is named in the kit's log with the folder it was looked
// for in.
TEST_F(LoadGraphTest, LooksForThePictureOnce) {
    const std::string path = put("picture.png", written_png(gradient(4, 4)));
    // The log then shows this folder in place of the process's real current directory.
    const platform::test::ReportedCurrentDirectory reported(u"Z:\\game");
    platform::test::ErrorLogRecorder log;
    for (const std::string& picture : {path, std::string("image/none.png")}) {
        const std::map<std::u16string, int> times = opened_while_loading(picture);
        // Widens each byte to a char16_t, which matches the recorded path when the path is plain
        // ASCII.
        EXPECT_EQ(times.count(std::u16string(picture.begin(), picture.end())), 1u) << picture;
        // No path may be opened more than once, whether the load succeeds or fails.
        for (const auto& [opened, count] : times) EXPECT_EQ(count, 1) << picture;
    }
    // Only the missing picture writes a log line, and it names the reported folder.
    EXPECT_EQ(log.lines(), std::vector<std::u16string>{u"Graph File Load Failed : Z:\\game : image/none.png\n"});
}

TEST_F(LoadGraphTest, BudgetRefusesLoadsOverItUntilAGraphIsDeleted) {
    const std::string path = put("picture.png", written_png(gradient(64, 64)));
    // 64 * 64 * 4 = 16384 bytes; three pictures take 49152, the budget named in the message.
    constexpr int64_t picture_bytes = 64 * 64 * 4;
    kit::test::set_resource_budget(3 * picture_bytes);
    platform::test::ProblemRecorder problems;
    std::vector<int> graphs;
    // Three loads fill the budget exactly, so all of them must succeed without a problem line.
    for (int i = 0; i < 3; ++i) graphs.push_back(LoadGraph(path.c_str(), FALSE));
    for (int graph : graphs) EXPECT_NE(graph, -1);
    EXPECT_TRUE(problems.lines().empty());

    EXPECT_EQ(LoadGraph(path.c_str(), FALSE), -1);
    EXPECT_EQ(problems.lines(),
              std::vector<std::string>{path + ": over the budget of 49152 bytes for decoded pictures and sounds"});
    // A screen is never charged, so deleting one frees nothing, and the next load is still
    // refused.
    EXPECT_EQ(DeleteGraph(MakeScreen(64, 64, TRUE), FALSE), 0) << "screens are not charged";
    EXPECT_EQ(LoadGraph(path.c_str(), FALSE), -1);

    // Deleting one loaded picture gives back 16384 bytes: room for exactly one more load.
    EXPECT_EQ(DeleteGraph(graphs[1], FALSE), 0);
    EXPECT_NE(LoadGraph(path.c_str(), FALSE), -1);
    EXPECT_EQ(LoadGraph(path.c_str(), FALSE), -1);

    // After the kit ends and starts again, three loads must succeed once more.
    Kit_End();
    ASSERT_EQ(Kit_Init(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NE(LoadGraph(path.c_str(), FALSE), -1) << "Kit_End gave everything back";
}

// ---- The large suite in ../shared --------------------------------------------

std::vector<fs::path> pngs_in(const fs::path& folder) {
    // Looks only at the folder's top level and takes only the exact ".png" extension. Sorting
    // makes the order of files the same on every run.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A read failure is recorded, and decoding then goes ahead on whatever bytes were read.
kit::PngResult decode_file(const fs::path& path, kit::raster::Image& image) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(kit::read_whole_file(path.c_str(), bytes), kit::ReadResult::read) << path;
    return kit::decode_png(bytes.data(), bytes.size(), image);
}

// KELMORA_SHARED_DIR is set when the test is built, not at run time.
const fs::path shared_pngs = fs::path(KELMORA_SHARED_DIR) / "pngs";

TEST(PngSuite, EveryImageDecodesInterlacedTwinsMatchAndKnownPixelsHold) {
    const fs::path suite = shared_pngs / "suite";
    // Without the suite the test is skipped, not failed.
    if (!fs::is_directory(suite)) GTEST_SKIP() << suite << " is missing";
    int twins = 0;
    for (const fs::path& path : pngs_in(suite)) {
        kit::raster::Image image;
        ASSERT_EQ(decode_file(path, image), kit::PngResult::decoded) << path;
        EXPECT_GT(image.width, 0);
        EXPECT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height);
        const std::string name = path.filename().string();
        // A name starting with 'i' is taken as the interlaced twin of the file named by the rest,
        // such as iX.png for X.png. Both must decode to the same pixels.
        if (name[0] != 'i') continue;
        kit::raster::Image plain;
        ASSERT_EQ(decode_file(path.parent_path() / name.substr(1), plain), kit::PngResult::decoded) << name;
        EXPECT_EQ(image.width, plain.width) << name;
        EXPECT_EQ(image.pixels, plain.pixels) << name;
        ++twins;
    }
    // Without this count, a suite with no twin pairs would pass without testing interlacing.
    EXPECT_GT(twins, 10);

    kit::raster::Image image;
    // basn6a08: 32x32 RGBA whose top-left pixel is fully transparent red.
    ASSERT_EQ(decode_file(suite / "basn6a08.png", image), kit::PngResult::decoded);
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 32);
    // The alpha byte is the top eight bits.
    EXPECT_EQ(image.pixels[0] >> 24, 0u);
    // basn0g01: black and white, 1 bit: only those two values.
    ASSERT_EQ(decode_file(suite / "basn0g01.png", image), kit::PngResult::decoded);
    // ASSERT stops at the first wrong pixel instead of reporting 1024 of them.
    for (uint32_t p : image.pixels) ASSERT_TRUE(p == 0xFF000000u || p == 0xFFFFFFFFu);
}

TEST(PngSuite, DamagedFilesLoadOrFailCleanly) {
    const fs::path crashers = shared_pngs / "crashers";
    if (!fs::is_directory(crashers)) GTEST_SKIP() << crashers << " is missing";
    int files = 0;
    // Any result is allowed, but a failure must leave no pixels, and the loop itself must get
    // through every file.
    for (const fs::path& path : pngs_in(crashers)) {
        kit::raster::Image image;
        if (decode_file(path, image) != kit::PngResult::decoded) {
            EXPECT_TRUE(image.pixels.empty()) << path;
        }
        ++files;
    }
    // An empty crashers folder would otherwise pass without testing anything.
    EXPECT_GT(files, 0);
}

}  // namespace
