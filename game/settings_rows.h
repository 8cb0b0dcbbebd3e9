// The rows of the settings screen, one a setting, in the order of the
// settings file's lines: the one table that the settings screen draws, its
// cursor keys walk and change, and the settings file's reader fills.
//
// Contract
// - A row added here, with the global it sets, is read from the file, shown
//   and edited with no other change; its label's blanks must leave room for
//   its number or its boxes (see label below).
// - Each setting's value lies in lowest..highest once the file has been read,
//   and the keys never take it out of that range.
// - Plain constant data over the globals of parts.h; nothing here draws, so
//   the settings reader can include it without the kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "game/parts.h"

// How a row shows and edits its value.
enum class RowKind {
    // A number in a box left of the label: Right adds 1 up to highest,
    // Left takes 1 down to lowest.
    count,
    // The label's two answers, はい (highest) and いいえ (lowest), the
    // chosen one boxed: Left chooses はい, Right いいえ.
    yes_no,
};

struct SettingRow {
    std::int8_t* value;         // the setting the row sets
    std::int8_t lowest;         // lowest value it may hold
    std::int8_t highest;        // highest value it may hold
    std::int8_t default_value;  // taken when the file holds a value out of range
    RowKind kind;
    int label_y;   // top of the label and of a count's number; the boxes
                   // stand 10 px above it
    int cursor_y;  // top of the cursor arrow while the row is chosen
    // The label's text, in the smoothed font. Its blanks are part of the
    // layout: a count's number and box stand in the first ones, and a
    // yes/no row's boxes frame its はい and いいえ.
    const char* label;
};

inline constexpr SettingRow settings_rows[] = {
    {&kara, 1, most_row_digits, 1, RowKind::count, 140, 136, "・　  　ケタから"},
    {&made, 1, most_row_digits, 1, RowKind::count, 220, 216, "・　  　ケタまで"},
    {&kaisu, 1, most_rows, 3, RowKind::count, 300, 296, "・　  　段分を計算"},
    {&hiku_flag, 0, 1, 0, RowKind::yes_no, 400, 391, "・引き算もする　　　 はい 　いいえ"},
    {&zero_ijou, 0, 1, 1, RowKind::yes_no, 460, 456, "・答えは常にプラス　 はい 　いいえ"},
};

// One line of at most settings_line_buffer - 1 bytes a row: no byte of the
// file beyond these can change a setting.
inline constexpr std::size_t settings_text_bytes = std::size(settings_rows) * (settings_line_buffer - 1);

// A row whose default lay out of its range would leave the setting out of
// range after a bad file, against the contract above.
static_assert(
    [] {
        for (const SettingRow& row : settings_rows) {
            if (row.default_value < row.lowest || row.default_value > row.highest) return false;
        }
        return true;
    }(),
    "a settings row's default lies outside its range");
