// The archive layer's string helpers: lengths, searches, copies and
// upper-casing on strings in a code format (platform/char_walk.h), and a few
// on byte and wide strings.
//
// Contract
// - Strings are zero-terminated in their format, read as the character walk
//   reads them (malformed input is one unit a character), and never read
//   past their terminator.
// - Copies write whole characters only and always terminate the
//   destination when it has room for a terminator; a cut is reported, never
//   silent.
// - Upper-casing touches the letters a to z only.
// - Thread-safe: no state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/char_walk.h"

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
