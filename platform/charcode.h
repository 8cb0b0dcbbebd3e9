// Character codes: strings in a named code format (a code page), reading and
// writing one character at a time, conversion between formats, and the
// string helpers of the archive layer.
//
// Contract
// - A code format is one of the KIT_CHARCODEFORMAT_* values below. Strings
//   are zero-terminated by one code unit of 0: one byte for the byte
//   formats, two for UTF-16, four for UTF-32. They are passed as bytes
//   (const char*); overloads take char16_t strings, the kit's wide strings
//   (UTF-16 in the platform's byte order, KIT_CHARCODEFORMAT_UTF16LE here).
//   No function reads past a string's terminator, and none needs its input
//   aligned.
// - A character's code: the code point in UTF-8, UTF-16 and UTF-32; the byte
//   value in ASCII, 1252 and ISO-8859-15; in the double-byte code pages (932,
//   936, 949, 950) the byte value of a single-byte character and
//   lead * 256 + trail for a double-byte one. So the code of a double-byte
//   character is at least 0x8100 and is never that of "\", "/", "*", "?" or a
//   letter, whatever its trail byte (932 has trail bytes 0x5C and 0x61).
// - Malformed input (a lead byte before the terminator, a stray UTF-8 byte,
//   a lone surrogate) is read as one character of one code unit whose code
//   is that unit: the walk always moves on and always stops at the
//   terminator. ConvString alone is strict and refuses such input.
// - Conversions go through the C library's iconv, strictly: a character that
//   the source cannot decode or the destination cannot hold fails the whole
//   conversion; nothing is ever substituted.
// - The kit's own formats read 0 until _SET_DEFAULT_CHARCODEFORMAT sets them:
//   UTF-8 for char strings and UTF-16LE for wide strings on this platform.
// - Thread-safe: every thread converts with iconv handles of its own.
#pragma once

#include <cstddef>
#include <cstdint>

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

namespace kit {

// Whether format is one of the KIT_CHARCODEFORMAT_* values.
bool is_char_code_format(int format);

// The kit's char code format (char strings) and wchar_t code format (wide
// strings): 0 until _SET_DEFAULT_CHARCODEFORMAT, then 65001 and 1200.
int char_code_format();
int wchar_code_format();

// ConvString's failure values.
constexpr int conv_string_invalid = -1;  // undecodable, unrepresentable, unknown format
constexpr int conv_string_cut = -2;      // did not fit the destination

}  // namespace kit

// Sets the kit's char and wchar_t code formats (UTF-8, UTF-16LE) when either
// still reads 0. Idempotent; any thread.
void _SET_DEFAULT_CHARCODEFORMAT();

// Bytes in one code unit of format: 1, 2 or 4 (1 for an unknown format).
int GetCharCodeFormatUnitSize(int format);

// Converts the zero-terminated string source from source_format into
// destination_format, into destination_bytes bytes at destination, always
// terminated there (when there is room for a terminator at all).
// Returns the bytes written without the terminator. Failures:
// - kit::conv_string_invalid: source holds a character that source_format
//   cannot decode or destination_format cannot hold, or a format is unknown;
//   destination then holds the empty string.
// - kit::conv_string_cut: the whole string does not fit; destination holds
//   the longest run of whole characters that fits, terminated. A caller for
//   whom a cut string would name something else must treat this as failure.
int ConvString(const char* source, int source_format, char* destination, std::size_t destination_bytes,
               int destination_format);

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

// The number of code units (bytes in the byte formats) before the terminator.
int CL_strlen(int format, const char* string);

// The first character of string whose code equals code, or null.
const char* CL_strchr(int format, const char* string, std::uint32_t code);
char* CL_strchr(int format, char* string, std::uint32_t code);

// Turns the letters a to z into A to Z in place, character by character
// (the bytes of a double-byte character are never touched). Returns string.
char* CL_strupr(int format, char* string);

// Copies the string source into destination_bytes bytes at destination,
// whole characters only, always terminated. 0 when all of it fitted; -1 when
// it was cut (or destination_bytes has no room for a terminator).
int CL_strcpy_s(int format, char* destination, std::size_t destination_bytes, const char* source);

// Like CL_strcpy_s, but copies at most max_units code units of source (whole
// characters only: a character that would cross max_units is left out).
// Stopping at max_units is not a cut; only running out of room is (-1).
int CL_strncpy_s(int format, char* destination, std::size_t destination_bytes, const char* source,
                 std::size_t max_units);

// Compares string (in format) with the ASCII string ascii, character by
// character by code: 0 when equal, negative or positive as the first
// differing code of string is lower or higher (or string ends first).
int CL_strcmp_str2_ascii(int format, const char* string, const char* ascii);

// strlen and strcpy on byte strings; _STRCPY is unbounded, so the caller
// must have checked the length against the destination first.
std::size_t _STRLEN(const char* string);
char* _STRCPY(char* destination, const char* source);

// Exact comparison of two wide strings, unit by unit: 0 when equal,
// negative or positive by the first differing unit.
int _WCSCMP(const char16_t* a, const char16_t* b);

// Copies source into destination_bytes bytes at destination, always
// terminated; never splits a surrogate pair. 0 when all of it fitted; -1 when
// it was cut (or there is no room even for the terminator).
int _WCSCPY_S(char16_t* destination, std::size_t destination_bytes, const char16_t* source);

// Turns a to z into A to Z in place, nothing else. Returns string.
char16_t* _WCSUPR(char16_t* string);
