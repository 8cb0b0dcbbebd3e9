// The title screen and the settings screen that begin every round.
#include <initializer_list>

#include "game/drill.h"
#include "game/head_dress.h"

namespace {

// Label texts: the blanks are part of the layout (the values and the
// highlight boxes stand in them) and must stay exactly as they are.
struct Label {
    int y;
    const char* text;
};
constexpr Label kLabel[5] = {
    {140, "・　  　ケタから"},
    {220, "・　  　ケタまで"},
    {300, "・　  　段分を計算"},
    {400, "・引き算もする　　　 はい 　いいえ"},
    {460, "・答えは常にプラス　 はい 　いいえ"},
};
// y of the cursor arrow for rows 1 to 5.
constexpr int kYajirushiY[6] = {0, 136, 216, 296, 391, 456};

bool down(int code) { return key[code] == 1; }

void agaru(std::int8_t& value, int top) {
    if (value < top) {
        value += 1;
    }
}

void sagaru(std::int8_t& value) {
    if (value > 1) {
        value -= 1;
    }
}

void migi(short x) {
    switch (x) {
        case 1:
            agaru(kara, 25);
            break;
        case 2:
            agaru(made, 25);
            break;
        case 3:
            agaru(kaisu, 15);
            break;
        case 4:
            hiku_flag = 0;
            break;
        case 5:
            zero_ijou = 0;
            break;
    }
}

void hidari(short x) {
    switch (x) {
        case 1:
            sagaru(kara);
            break;
        case 2:
            sagaru(made);
            break;
        case 3:
            sagaru(kaisu);
            break;
        case 4:
            hiku_flag = 1;
            break;
        case 5:
            zero_ijou = 1;
            break;
    }
}

void settei_gamen(short x) {
    const unsigned int red = flame % 2 != 0 ? 0xff6600 : 0xcc3300;
    if (flame == 24) {
        PlaySoundMem(bgm[2], KIT_PLAYTYPE_LOOP, TRUE);
    }
    const int b = flame <= 23 ? 255 - 8 * flame : 63;
    SetDrawBright(b, b, b);
    DrawGraph(0, 0, gazou[9], FALSE);
    SetDrawBright(255, 255, 255);
    for (const int y0 : {130, 210, 290}) {
        DrawBox(190, y0, 250, y0 + 50, 0xffffcc, TRUE);
        DrawBox(193, y0 + 3, 247, y0 + 47, 0x001100, TRUE);
    }
    if (hiku_flag != 0) {
        DrawBox(460, 390, 580, 440, red, TRUE);
    } else {
        DrawBox(594, 390, 714, 440, red, TRUE);
    }
    if (zero_ijou != 0) {
        DrawBox(460, 450, 580, 500, red, TRUE);
    } else {
        DrawBox(594, 450, 714, 500, red, TRUE);
    }
    DrawGraph(0, (flame / 2) % 6 == 0 ? 5 : 0, gazou[3], TRUE);
    DrawGraph(30, 490 + ((flame / 3) % 7 == 0 ? 2 : 0), gazou[5], TRUE);

    // The smoothed labels are drawn once a visit onto their own layer and
    // copied whole every frame.
    SetDrawScreen(amariga);
    if (flame == 0) {
        SetFontSize(30);
        for (const Label& label : kLabel) {
            DrawFormatString(140, label.y, 0xffff33, "%s", label.text);
        }
    }
    SetDrawScreen(KIT_SCREEN_BACK);
    DrawGraph(0, 0, amariga, TRUE);

    SetFontSize(30);
    ChangeFontType(KIT_FONTTYPE_NORMAL);
    DrawFormatString(142, 140, 0xffff33, "・　%2d", kara);
    DrawFormatString(142, 220, 0xffff33, "・　%2d", made);
    DrawFormatString(142, 300, 0xffff33, "・　%2d", kaisu);
    ChangeFontType(KIT_FONTTYPE_NORMAL);
    SetFontSize(40);
    DrawGraph(70, kYajirushiY[x], gazou[2], TRUE);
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
    short x = 1;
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
        settei_gamen(x);
        GetHitKeyStateAll(key);
        if (down(KEY_INPUT_UP)) {
            if (wait + 1 < flame) {
                x = x == 1 ? 5 : x - 1;
            }
            wait = flame;
        }
        if (down(KEY_INPUT_DOWN)) {
            if (wait + 1 < flame) {
                x = x == 5 ? 1 : x + 1;
            }
            wait = flame;
        }
        if (down(KEY_INPUT_RIGHT) && count > 2) {
            migi(x);
            count = 0;
        }
        if (down(KEY_INPUT_LEFT) && count > 2) {
            hidari(x);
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
