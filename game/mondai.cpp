// The problem sheet and the number renderer, the explanation screen before
// the first problem of a round, and the start screen before every problem.
#include "game/drill.h"
#include "game/head_dress.h"

namespace {

void mondai_wo_kaku() {
    SetDrawScreen(mondai);
    DrawBox(0, 0, 800, 600, 0xaaccaa, TRUE);
    SetFontSize(20);
    for (int k = 0; keisansita_kaisu < kaisu; ++k) {
        const std::int8_t hikikata = keisan();
        const char* sign = nullptr;
        if (hikikata == 1) {
            sign = "-";
        } else if (keisansita_kaisu != 1) {
            sign = "+";
        }
        suuji_hyouji(keta, 32 + 30 * k, 0x000000, sign);
    }
    DrawFormatString(50, 32 + 30 * kaisu, 0x000000, "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━");
    SetDrawScreen(KIT_SCREEN_BACK);
}

// At most 1001 frames; Enter (a level, so one held since the settings
// counts) ends it in the pass that sees it, before that pass draws.
void setsumei() {
    file_save();
    int kari_flame = 0;
    while (oyakusoku() == 0) {
        GetHitKeyStateAll(key);
        if (kari_flame > 1000 || key[KEY_INPUT_NUMPADENTER] != 0 || key[KEY_INPUT_RETURN] != 0) {
            break;
        }
        DrawBox(0, 0, 800, 600, 0x0099cc, TRUE);
        DrawBox(97, 47, 703, 503, 0xffff99, TRUE);
        DrawGraph(100, 50, gazou[4], FALSE);
        SetFontSize(30);
        const int y = (kari_flame / 12) % 3 != 0 ? 540 : 538;
        DrawFormatString(149, y, 0xccffcc, "Enterキーを押して説明をスキップ");
        fps();
        kari_flame += 1;
    }
}

// "スタート" fades in over frames 0-23 and out over 121-143 for the first
// problem; for the later ones the screen ends in its first pass, leaving
// one black frame between a verdict and the next problem.
void start_gamen(std::int8_t phase) {
    int kari_flame = 0;
    int count = 0;
    while (oyakusoku() == 0) {
        DrawBox(0, 0, 800, 600, 0x000000, TRUE);
        SetFontSize(40);
        if (kari_flame <= 23) {
            SetDrawBlendMode(KIT_BLENDMODE_ALPHA, 11 * kari_flame);
        } else if (kari_flame > 120) {
            SetDrawBlendMode(KIT_BLENDMODE_ALPHA, 255 - count);
            count += 11;
        } else {
            SetDrawBlendMode(KIT_BLENDMODE_NOBLEND, 0);
        }
        if (kari_flame > 143 || phase > 0) {
            SetDrawBlendMode(KIT_BLENDMODE_NOBLEND, 0);
            break;
        }
        DrawFormatString(320, 260, 0xffffff, "スタート");
        SetFontSize(30);
        DrawFormatString(345, 340, 0xffffff, "(全5問)");
        fps();
        kari_flame += 1;
    }
}

}  // namespace

void suuji_hyouji(const DigitArray& a, int y, unsigned int color, const char* sign) {
    for (int m = 0; m < 9; ++m) {
        DrawFormatString(83 + 75 * m, y + 3, color, ",");
    }
    std::int8_t hyouji = 0;
    for (int i = 27; i >= 0; --i) {
        if (a[i] == 0 && hyouji == 0 && i != 0) {
            continue;
        }
        hyouji += 1;
        const int x = 70 + 25 * (27 - i);
        if (hyouji == 1 && sign != nullptr) {
            DrawFormatString(x - 20, y, color, "%s", sign);
        }
        DrawFormatString(x, y, color, "%d", a[i]);
    }
}

void nyuuryoku_ran(unsigned int color) {
    SetFontSize(20);
    DrawBox(20, 540, 780, 580, 0xeeee33, TRUE);
    DrawBox(23, 543, 777, 577, 0x001100, TRUE);
    suuji_hyouji(nyuuryoku, 552, color, nyuuryoku[28] < 0 ? "-" : nullptr);
}

void mondai_no_youi(std::int8_t* joutai, std::int8_t* phase, std::int8_t* ikkaiyatta, int* time) {
    mondai_wo_kaku();
    if (*phase == 0 && *ikkaiyatta == 0) {
        setsumei();
    }
    start_gamen(*phase);
    *joutai = 1;
    PlaySoundMem(se[0], KIT_PLAYTYPE_BACK, TRUE);
    *time = GetNowCount();
}
