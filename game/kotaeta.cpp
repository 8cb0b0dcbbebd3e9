// The verdict: the answer check (game/parts.h), then the verdict frames.
#include "game/drill.h"
#include "game/head_dress.h"

namespace {

// Draws the box that sits just above the answer box: a yellow frame around a dark fill.
void kotae_ran() {
    DrawBox(20, 490, 780, 530, 0xeeee33, TRUE);
    DrawBox(23, 493, 777, 527, 0x110000, TRUE);
}

}  // namespace

void kotaeta(std::int8_t* joutai, int* seikai, std::int8_t* phase) {
    zero_no_fugou();
    hantei(seikai, *phase);
    // This is read once, before the frames: hantei leaves seikai[*phase] negative for a wrong
    // answer, and both the sound and the text follow it.
    const bool seikai_da = seikai[*phase] >= 0;

    int kari_flame = 0;
    while (oyakusoku() == 0) {
        DrawGraph(0, 0, mondai, FALSE);
        nyuuryoku_ran(0x00ee00);
        // Frames 0 to 47 show the correct answer, frame 48 only plays the verdict sound, and
        // frames 49 to 95 blink the verdict on odd frames. Pass 96 breaks without pacing.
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
