// The title screen and the settings screen that begin every round.
#include <cstddef>
#include <iterator>

#include "game/drill.h"
#include "game/head_dress.h"
#include "game/settings_rows.h"

namespace {

bool down(int code) { return key[code] == 1; }

void agaru(std::int8_t& value, int top) {
    if (value < top) {
        value += 1;
    }
}

void sagaru(std::int8_t& value, int bottom) {
    if (value > bottom) {
        value -= 1;
    }
}

// Right on a row: a count rises, a yes/no row answers いいえ.
void migi(const SettingRow& row) {
    if (row.kind == RowKind::yes_no) {
        *row.value = row.lowest;
    } else {
        agaru(*row.value, row.highest);
    }
}

// Left on a row: a count falls, a yes/no row answers はい.
void hidari(const SettingRow& row) {
    if (row.kind == RowKind::yes_no) {
        *row.value = row.highest;
    } else {
        sagaru(*row.value, row.lowest);
    }
}

void settei_gamen(std::size_t chosen) {
    const unsigned int red = flame % 2 != 0 ? 0xff6600 : 0xcc3300;
    if (flame == 24) {
        PlaySoundMem(bgm[2], KIT_PLAYTYPE_LOOP, TRUE);
    }
    const int b = flame <= 23 ? 255 - 8 * flame : 63;
    SetDrawBright(b, b, b);
    DrawGraph(0, 0, gazou[9], FALSE);
    SetDrawBright(255, 255, 255);
    for (const SettingRow& row : settings_rows) {
        const int top = row.label_y - 10;
        if (row.kind == RowKind::count) {
            DrawBox(190, top, 250, top + 50, 0xffffcc, TRUE);
            DrawBox(193, top + 3, 247, top + 47, 0x001100, TRUE);
        } else {
            const int left = *row.value != row.lowest ? 460 : 594;
            DrawBox(left, top, left + 120, top + 50, red, TRUE);
        }
    }
    DrawGraph(0, (flame / 2) % 6 == 0 ? 5 : 0, gazou[3], TRUE);
    DrawGraph(30, 490 + ((flame / 3) % 7 == 0 ? 2 : 0), gazou[5], TRUE);

    // The smoothed labels are drawn once a visit onto their own layer and
    // copied whole every frame.
    SetDrawScreen(amariga);
    if (flame == 0) {
        SetFontSize(30);
        for (const SettingRow& row : settings_rows) {
            DrawFormatString(140, row.label_y, 0xffff33, "%s", row.label);
        }
    }
    SetDrawScreen(KIT_SCREEN_BACK);
    DrawGraph(0, 0, amariga, TRUE);

    SetFontSize(30);
    ChangeFontType(KIT_FONTTYPE_NORMAL);
    for (const SettingRow& row : settings_rows) {
        if (row.kind == RowKind::count) {
            DrawFormatString(142, row.label_y, 0xffff33, "・　%2d", *row.value);
        }
    }
    ChangeFontType(KIT_FONTTYPE_NORMAL);
    SetFontSize(40);
    DrawGraph(70, settings_rows[chosen].cursor_y, gazou[2], TRUE);
}

}  // namespace

void first() {
    flame = 0;
    gamemode = 2;
    while (oyakusoku() == 0) {
        if (flame == 0) {
            PlaySoundMem(bgm[1], KIT_PLAYTYPE_BACK, TRUE);
        }
        GetHitKeyStateAll(key);
        if (flame > 480 || down(KEY_INPUT_RETURN) || down(KEY_INPUT_NUMPADENTER)) {
            StopSoundMem(bgm[1]);
            flame = 0;
            DrawGraph(0, 0, gazou[9], FALSE);
            break;
        }
        DrawGraph(0, 0, gazou[9], FALSE);
        fps();
    }
}

void second() {
    constexpr std::size_t rows = std::size(settings_rows);
    std::size_t chosen = 0;  // the row with the cursor
    // Up, Down and confirm share one edge guard, starting late enough that
    // none of them acts before frame 26; Right and Left repeat every third
    // pass and first act in frame 27.
    int wait = 24;
    int count = -24;
    flame = 0;
    DeleteGraph(amariga, FALSE);
    amariga = MakeScreen(800, 600, TRUE);

    while (oyakusoku() == 0) {
        ChangeFontType(KIT_FONTTYPE_ANTIALIASING_EDGE);
        settei_gamen(chosen);
        GetHitKeyStateAll(key);
        if (down(KEY_INPUT_UP)) {
            if (wait + 1 < flame) {
                chosen = (chosen + rows - 1) % rows;
            }
            wait = flame;
        }
        if (down(KEY_INPUT_DOWN)) {
            if (wait + 1 < flame) {
                chosen = (chosen + 1) % rows;
            }
            wait = flame;
        }
        if (down(KEY_INPUT_RIGHT) && count > 2) {
            migi(settings_rows[chosen]);
            count = 0;
        }
        if (down(KEY_INPUT_LEFT) && count > 2) {
            hidari(settings_rows[chosen]);
            count = 0;
        }
        if (down(KEY_INPUT_SPACE) || down(KEY_INPUT_NUMPADENTER) || down(KEY_INPUT_RETURN)) {
            if (wait + 1 < flame) {
                wait = flame;
                StopSoundMem(bgm[2]);
                PlaySoundMem(se[9], KIT_PLAYTYPE_BACK, TRUE);
                WaitTimer(1000);
                flame = 0;
                break;
            }
            wait = flame;
        }
        fps();
        count += 1;
    }
    gamemode = 5;
}
