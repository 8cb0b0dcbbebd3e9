// The results screen that closes a round: "ここまで", the five result rows
// built on the problem sheet, the wait for Enter, and the fade-out.
#include "game/drill.h"
#include "game/head_dress.h"

namespace {

// The frame of the results stage in which each of the five rows appears.
constexpr int gyou_flame[5] = {0, 24, 48, 66, 84};
const char* const gyou_mei[5] = {"１回目", "２回目", "３回目", "４回目", "５回目"};

void kokomade() {
    int kari_flame = 0;
    while (oyakusoku() == 0) {
        if (kari_flame == 0) {
            PlaySoundMem(se[7], KIT_PLAYTYPE_BACK, TRUE);
        }
        SetFontSize(40);
        DrawFormatString(320, 280, 0xffffff, "ここまで");
        if (kari_flame > 95) {
            break;
        }
        fps();
        kari_flame += 1;
    }
}

void kekka_gyou(const int* seikai, int r) {
    const int y = 150 + 75 * r;
    PlaySoundMem(se[8], KIT_PLAYTYPE_BACK, TRUE);
    SetFontSize(50);
    DrawFormatString(100, y, 0xffff99, "%s", gyou_mei[r]);
    DrawGraph(300, y, seikai[r] >= 0 ? gazou[1] : gazou[0], TRUE);
    double byou = static_cast<double>(seikai[r]) / 1000.0;
    if (seikai[r] < 0) {
        byou = -byou;
    }
    DrawFormatString(425, y, 0xffff99, "%7.2f 秒", byou);
}

// Until frame 1000, or Enter (a level) from frame 110 on; the pass that
// sees Enter is still drawn.
void happyou(const int* seikai) {
    int kari_flame = 0;
    while (oyakusoku() == 0) {
        SetDrawScreen(mondai);
        if (kari_flame == 0) {
            StopSoundMem(bgm[0]);
            DrawBox(0, 0, 800, 600, 0x00cccc, TRUE);
            SetFontSize(100);
            ChangeFontType(KIT_FONTTYPE_ANTIALIASING_EDGE);
            DrawFormatString(200, 20, 0xffff99, "結果発表");
            ChangeFontType(KIT_FONTTYPE_NORMAL);
            SetFontSize(50);
            ChangeFontType(KIT_FONTTYPE_ANTIALIASING_EDGE);
        }
        ChangeFontType(KIT_FONTTYPE_ANTIALIASING_EDGE);
        for (int r = 0; r < 5; ++r) {
            if (kari_flame == gyou_flame[r]) {
                kekka_gyou(seikai, r);
            }
        }
        if (kari_flame == 96) {
            PlaySoundMem(se[9], KIT_PLAYTYPE_BACK, TRUE);
            SetFontSize(30);
            DrawFormatString(292, 540, 0xffff99, "Enterキーを押す");
        }
        ChangeFontType(KIT_FONTTYPE_NORMAL);
        SetDrawScreen(KIT_SCREEN_BACK);
        DrawGraph(0, 0, mondai, FALSE);
        GetHitKeyStateAll(key);
        const bool enter = key[KEY_INPUT_NUMPADENTER] != 0 || key[KEY_INPUT_RETURN] != 0;
        if (kari_flame > 999 || (kari_flame > 109 && enter)) {
            gamemode = 80;
            break;
        }
        fps();
        kari_flame += 1;
    }
}

void fade_out() {
    int kari_flame = 0;
    while (oyakusoku() == 0) {
        if (kari_flame > 47) {
            gamemode = 80;
            break;
        }
        SetDrawBlendMode(KIT_BLENDMODE_ALPHA, 255 - 4 * kari_flame);
        DrawGraph(0, 0, mondai, FALSE);
        SetDrawBlendMode(KIT_BLENDMODE_NOBLEND, 0);
        fps();
        kari_flame += 1;
    }
}

}  // namespace

// phase is not read: the main loop's reset sets it back.
void kekka(int* seikai, std::int8_t* /*phase*/, std::int8_t* joutai) {
    kokomade();
    happyou(seikai);
    fade_out();
    gamemode = 80;
    *joutai = 0;
    flame = 0;
}
