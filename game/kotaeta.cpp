// The answer check and the verdict frames.
#include "game/head_dress.h"
#include "game/nyuuryoku_test.h"

namespace {

// Zero is right with or without the minus sign: the correct zero takes the
// learner's sign, and is then shown with it.
void zero_no_fugou() {
    std::int8_t k = 1;
    for (std::int8_t i = 0; i < 28; ++i) {
        if (kotae_hyouji[i] != 0) {
            k = 0;
        }
    }
    if (k == 1 && kotae_hyouji[28] != nyuuryoku[28]) {
        kotae_hyouji[28] = nyuuryoku[28];
    }
}

// A wrong answer negates its time, once; a time of 0 stays 0 and so still
// reads as right, as the learner's record always has.
void hantei(int* seikai, std::int8_t phase) {
    for (std::int8_t j = 0; j < 29; ++j) {
        if (kotae_hyouji[j] != nyuuryoku[j]) {
            seikai[phase] = -seikai[phase];
            return;
        }
    }
}

void kotae_ran() {
    DrawBox(20, 490, 780, 530, 0xeeee33, TRUE);
    DrawBox(23, 493, 777, 527, 0x110000, TRUE);
}

}  // namespace

void kotaeta(std::int8_t* joutai, int* seikai, std::int8_t* phase) {
    zero_no_fugou();
    hantei(seikai, *phase);
    const bool seikai_da = seikai[*phase] >= 0;

    int kari_flame = 0;
    while (oyakusoku() == 0) {
        DrawGraph(0, 0, mondai, FALSE);
        nyuuryoku_ran(0x00ee00);
        if (kari_flame <= 47) {
            SetFontSize(20);
            kotae_ran();
            suuji_hyouji(kotae_hyouji, 502, 0xff3333, kotae_hyouji[28] < 0 ? "-" : nullptr);
        } else if (kari_flame == 48) {
            PlaySoundMem(seikai_da ? se[6] : se[5], KIT_PLAYTYPE_BACK, TRUE);
        } else if (kari_flame <= 95) {
            SetFontSize(20);
            kotae_ran();
            if (kari_flame % 2 == 1) {
                DrawFormatString(700, 502, 0xff3333, seikai_da ? "ご明算" : "間違い");
            }
        }
        if (kari_flame > 95) {
            break;
        }
        fps();
        kari_flame += 1;
    }

    *phase += 1;
    *joutai = 0;
    keisansita_kaisu = 0;
    shokika29(kotae_hyouji);
    shokika29(nyuuryoku);
    shokika29(kotae);
}
