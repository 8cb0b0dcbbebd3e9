// The drill's rules: the digit arrays with their ten's-complement arithmetic,
// the row generator, the answer check, the digit edits of answer entry, and
// the settings read from "設定.ini".
//
// Contract
// - Plain global state and free functions, called from the main thread only.
//   Nothing here draws, reads keys or plays sounds; the row generator reaches
//   the kit only through GetRand, so a scripted GetRand reproduces any row,
//   and file_load only through kit::read_file_start.
// - Digit array: 29 signed 8-bit values. Index i (0 to 27) is the digit of
//   10^i, units at index 0; index 28 is the sign slot, 0 or -1. Between calls
//   every digit is 0 to 9.
// - Ranges the arithmetic relies on: a row is below 10^25 and a problem has
//   at most 15 rows, so a total stays below 1.5 x 10^26 in magnitude and the
//   28-digit complement never overflows.
// - Nothing here fails: keisan draws again until a row is accepted, and
//   file_load falls back to defaults for a missing file or a bad value.
#pragma once

#include <cstddef>
#include <cstdint>

using DigitArray = std::int8_t[29];

// The ranges the arithmetic relies on (see the contract): the most digits a
// row may have and the most rows a problem may have. The settings' ranges
// (game/settings_rows.h) stay within them.
constexpr std::int8_t most_row_digits = 25;
constexpr std::int8_t most_rows = 15;

// Running total of the current problem in ten's complement over digits 0 to
// 27; sign slot 0 for a total of 0 or more, -1 for a negative one (the
// digits then hold 10^28 plus the total).
extern DigitArray kotae;
// The latest row: a positive number of 1 to 25 digits (indices 0 to 24),
// sign slot always 0.
extern DigitArray keta;
// The correct answer as shown and compared: the magnitude of the total in
// digits 0 to 27, sign slot 0 or -1.
extern DigitArray kotae_hyouji;
// The typed answer, laid out as kotae_hyouji; written by answer entry.
extern DigitArray nyuuryoku;
// Rows accepted so far in the current problem; 0 when a problem begins.
extern std::int8_t keisansita_kaisu;

// The settings, in the order of the file's lines; their ranges and defaults
// are the rows of game/settings_rows.h. Start values 1, 1, 0, 0, 1; after
// file_load each lies in its range.
extern std::int8_t kara;       // one digit count of a row, 1 to 25
extern std::int8_t made;       // the other digit count, 1 to 25
extern std::int8_t kaisu;      // rows per problem, 1 to 15
extern std::int8_t hiku_flag;  // 1: rows may be subtracted
extern std::int8_t zero_ijou;  // 1: the running total never goes below 0

// Sets all 29 values of a to 0.
void shokika29(DigitArray& a);

// Makes the next row of the current problem into keta, applies it to kotae,
// refreshes kotae_hyouji and adds 1 to keisansita_kaisu. A candidate row is
// redrawn whole (sign, length, digits) when it would take the total below 0
// while zero_ijou is 1, or would leave a run of three zeros or three nines
// in the total; the globals change only when a row is accepted.
// Per attempt GetRand is called in this order: GetRand(1) only when
// hiku_flag is 1, GetRand(|kara - made|), then GetRand(9) per digit from the
// units up, each followed at once by its redraws.
// Returns 1 when the row was subtracted, 0 when added (the first row of a
// problem is always added). Preconditions: kara and made in 1..25, kotae a
// valid total, and at most 15 rows a problem.
std::int8_t keisan();

// The answer check. When kotae_hyouji is zero (digits 0 to 27), its sign
// slot takes nyuuryoku's: zero is right with or without the minus sign, and
// is then shown with the learner's sign.
void zero_no_fugou();

// The answer check. When nyuuryoku differs from kotae_hyouji in any of the
// 29 values, seikai[phase] is negated, a time of 0 becoming -1: a wrong
// answer's time is always negative. Call zero_no_fugou first.
void hantei(int* seikai, std::int8_t phase);

// The digit edits of answer entry, on nyuuryoku. The sign slot flips
// between 0 and -1.
void toggle_sign();
// Drops the units digit: digits 1 to 27 move down one place, digit 27
// becomes 0. The sign slot stays.
void delete_digit();
// Appends digit d (0 to 9) as the new units digit: digits 0 to 26 move up
// one place and digit 27 is lost, so the caller refuses a digit while
// digit 27 is not 0. The sign slot stays.
void append_digit(int d);

// The settings file is read line by line into a buffer of this many bytes, as
// fgets reads it: a longer line is read in pieces of at most 1023 bytes.
constexpr std::size_t settings_line_buffer = 1024;

// Reads the settings, one a row of game/settings_rows.h in the table's
// order, from the first size bytes of a settings file's text at text (need
// not be zero-terminated; may be null when size is 0): one integer a line,
// keeping the low 8 bits of each (a number read as strtoll reads it,
// saturated beyond 64 bits; a line without one reads as 0), then replaces
// each value out of its row's range by the row's default (1, 1, 3, 0, 1).
// A text without any line (size 0) leaves the start values, which the range
// check then turns into the defaults. A missing later line repeats the line
// before it.
void read_settings_text(const char* text, std::size_t size);

// Reads the settings from "設定.ini" in the current directory as
// read_settings_text does. A missing file, and a name that is no regular
// file (a folder, a FIFO, a device), read as a text without any line; the
// open never waits.
void file_load();

// The settings are never written back; this does nothing.
void file_save();
