// Character codes: the code formats (code pages) of strings, and walking a
// string one character at a time: reading a character's code, writing one,
// counting and indexing characters. One UTF-8 decoder for the whole program
// lives here (read_utf8); the kit's text and paths use it too.
//
// Contract
// - A code format is one of the KIT_CHARCODEFORMAT_* values below. Strings
//   are zero-terminated by one code unit of 0: one byte for the byte
//   formats, two for UTF-16, four for UTF-32. They are passed as bytes
//   (const char*); overloads take char16_t strings, the kit's wide strings
//   (UTF-16 in the platform's byte order, KIT_CHARCODEFORMAT_UTF16LE here).
//   No function reads past a string's terminator, and none needs its input
//   aligned. An unknown format is walked as bytes.
// - A character's code: the code point in UTF-8, UTF-16 and UTF-32; the byte
//   value in ASCII, 1252 and ISO-8859-15; in the double-byte code pages (932,
//   936, 949, 950) the byte value of a single-byte character and
//   lead * 256 + trail for a double-byte one. So the code of a double-byte
//   character is at least 0x8100 and is never that of "\", "/", "*", "?" or a
//   letter, whatever its trail byte (932 has trail bytes 0x5C and 0x61).
// - Malformed input (a lead byte before the terminator, a stray UTF-8 byte,
//   an overlong form, a UTF-8 surrogate, a lone UTF-16 surrogate) is read as
//   one character of one code unit whose code is that unit: the walk always
//   moves on and always stops at the terminator. The conversions
//   (platform/conv_string.h) alone are strict and refuse such input.
// - The kit's own formats read 0 until _SET_DEFAULT_CHARCODEFORMAT sets them:
//   UTF-8 for char strings and UTF-16LE for wide strings on this platform.
// - Thread-safe: nothing here keeps state but the kit's two formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int KIT_CHARCODEFORMAT_SHIFTJIS = 932;
constexpr int KIT_CHARCODEFORMAT_GB2312 = 936;
constexpr int KIT_CHARCODEFORMAT_UHC = 949;
constexpr int KIT_CHARCODEFORMAT_BIG5 = 950;
constexpr int KIT_CHARCODEFORMAT_UTF16LE = 1200;
constexpr int KIT_CHARCODEFORMAT_UTF16BE = 1201;
constexpr int KIT_CHARCODEFORMAT_WINDOWS_1252 = 1252;
constexpr int KIT_CHARCODEFORMAT_ISO_IEC_8859_15 = 32764;
constexpr int KIT_CHARCODEFORMAT_ASCII = 32765;
constexpr int KIT_CHARCODEFORMAT_UTF32LE = 32766;
constexpr int KIT_CHARCODEFORMAT_UTF32BE = 32767;
constexpr int KIT_CHARCODEFORMAT_UTF8 = 65001;

namespace platform {

// Whether format is one of the KIT_CHARCODEFORMAT_* values.
bool is_char_code_format(int format);

// The kit's char code format (char strings) and wchar_t code format (wide
// strings): 0 until _SET_DEFAULT_CHARCODEFORMAT, then 65001 and 1200.
int char_code_format();
int wchar_code_format();

// What read_utf8 found at the start of its text.
enum class Utf8Form {
    whole,      // a well-formed character: code and bytes are its own
    malformed,  // no character starts here (stray or invalid byte, overlong
                // form, surrogate, above U+10FFFF): one byte, code = the byte
    cut,        // a well-formed start that the text ends inside: one byte,
                // code = the byte
};

struct Utf8Character {
    char32_t code;
    int bytes;  // 1 to 4; never 0, so a walk always moves on
    Utf8Form form;
};

// Reads the UTF-8 character at the start of text, looking at no byte past
// its end; text must not be empty. A zero byte is the whole character U+0000.
Utf8Character read_utf8(std::string_view text);

}  // namespace platform

// Sets the kit's char and wchar_t code formats (UTF-8, UTF-16LE) when either
// still reads 0. Idempotent; any thread.
void _SET_DEFAULT_CHARCODEFORMAT();

// Bytes in one code unit of format: 1, 2 or 4 (1 for an unknown format).
int GetCharCodeFormatUnitSize(int format);

// The code of the character at string (see Contract) and, through
// byte_count (may be null), its length in bytes; code 0 and the unit size at
// the terminator.
std::uint32_t GetCharCode(const char* string, int format, int* byte_count);
std::uint32_t GetCharCode(const char16_t* string, int format, int* byte_count);

// Writes the character code in format at destination when it fits in room
// bytes, and returns its length in bytes; code 0 writes a terminator. Writes
// nothing and returns 0 when it does not fit or format cannot hold the code.
// A null destination writes nothing and returns the length it would take.
int PutCharCode(std::uint32_t code, int format, char* destination, std::size_t room);
int PutCharCode(std::uint32_t code, int format, char16_t* destination, std::size_t room);

// The number of characters before the terminator.
int GetStringCharNum(const char* string, int format);
int GetStringCharNum(const char16_t* string, int format);

// The address of the character with the given index (0 = the first); an
// index at or past the end gives the terminator's address, a negative one
// null.
const char* GetStringCharAddress(const char* string, int format, int index);
char* GetStringCharAddress(char* string, int format, int index);
const char16_t* GetStringCharAddress(const char16_t* string, int format, int index);
char16_t* GetStringCharAddress(char16_t* string, int format, int index);
