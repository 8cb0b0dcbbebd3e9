#include "game/head_dress.h"

#include "kit/api/kit.h"

int flame = 0;
int timebase = 0;

int kizami_sa(int later, int earlier) {
    // Both readings lie in 0..2^31-1, so the plain difference cannot
    // overflow; the mask folds a difference across the wrap back to the
    // elapsed time.
    return (later - earlier) & 0x7FFFFFFF;
}

std::int8_t initialize() {
    SetOutApplicationLogValidFlag(FALSE);
    if (Kit_Init() == -1) {
        return -1;
    }
    SetMainWindowText("Kelmora");
    SetArchiveExtension("dat");
    SetGraphMode(800, 600, 16, 60);
    ChangeWindowMode(FALSE);
    SetWindowUserCloseEnableFlag(TRUE);
    SetDrawScreen(KIT_SCREEN_BACK);
    // No character-type locale is set: the texts are UTF-8 and nothing in
    // the drill depends on the locale.
    SetAlwaysRunFlag(TRUE);
    SetSysCommandOffFlag(TRUE, nullptr);
    return 0;
}

std::int8_t oyakusoku() {
    if (ScreenFlip() == -1) {
        return -1;
    }
    if (ClearDrawScreen(nullptr) == -1) {
        return -1;
    }
    if (ProcessMessage() == -1) {
        return -1;
    }
    return 0;
}

void fps() {
    while (kizami_sa(GetNowCount(), timebase) < FPS) {
        WaitTimer(1);
    }
    timebase = GetNowCount();
    flame += 1;
}
