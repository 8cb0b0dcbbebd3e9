// The entry point, the main loop over the screen state, and the answering
// branch: the answering frame and the key handlers with their edge guards.
#include "game/drill.h"

#include "game/head_dress.h"

std::int8_t gamemode = 10;
int se[10];
int bgm[3];
int gazou[10];
int mondai;
int amariga = 0;
char key[256];

namespace {

// Edge guards of the answer keys, by key set.
constexpr int wait_enter = 10;
constexpr int wait_clear = 11;
constexpr int wait_sign = 12;
constexpr int wait_delete = 13;

// Number-pad and main-row key of each digit; the two share one guard.
constexpr int numpad_key[10] = {
    KEY_INPUT_NUMPAD0, KEY_INPUT_NUMPAD1, KEY_INPUT_NUMPAD2, KEY_INPUT_NUMPAD3, KEY_INPUT_NUMPAD4,
    KEY_INPUT_NUMPAD5, KEY_INPUT_NUMPAD6, KEY_INPUT_NUMPAD7, KEY_INPUT_NUMPAD8, KEY_INPUT_NUMPAD9,
};
constexpr int main_key[10] = {
    KEY_INPUT_0, KEY_INPUT_1, KEY_INPUT_2, KEY_INPUT_3, KEY_INPUT_4,
    KEY_INPUT_5, KEY_INPUT_6, KEY_INPUT_7, KEY_INPUT_8, KEY_INPUT_9,
};

// The round's state, owned by WinMain; the screens get pointers into it.
struct Kaitou {
    std::int8_t joutai = 0;
    std::int8_t phase = 0;
    std::int8_t ikkaiyatta = 0;
    int seikai[6] = {};
    int time = 0;
    int nowtime = 0;
    int wait[14] = {};
    int color = 0;
};

enum class PassEnd { paced, unpaced };

bool down(int code) { return key[code] == 1; }

// A key set acts only when it was not seen down in the previous paced pass;
// the guard is refreshed whether it acted or not.
bool guard_passes(int guard) { return guard + 1 < flame; }

void reset_round(Kaitou& r) {
    shokika29(nyuuryoku);
    shokika29(kotae_hyouji);
    shokika29(kotae);
    for (int& w : r.wait) {
        w = 0;
    }
    for (int& s : r.seikai) {
        s = 0;
    }
    r.phase = 0;
    r.joutai = 0;
    keisansita_kaisu = 0;
    flame = 0;
    gamemode = 0;
}

void kaitou_gamen(const Kaitou& r) {
    DrawGraph(0, 0, mondai, FALSE);
    nyuuryoku_ran(static_cast<unsigned int>(r.color));
}

void submit(Kaitou& r) {
    PlaySoundMem(se[1], KIT_PLAYTYPE_BACK, TRUE);
    r.nowtime = GetNowCount();
    r.seikai[r.phase] = kizami_sa(r.nowtime, r.time);
    kotaeta(&r.joutai, r.seikai, &r.phase);
}

// The key handlers on this pass's snapshot, in their fixed order. A digit
// refused because 28 significant digits are typed ends the pass unpaced,
// before the later handlers and without refreshing its own guard.
PassEnd kaitou_kii(Kaitou& r) {
    if (down(KEY_INPUT_RETURN) || down(KEY_INPUT_NUMPADENTER)) {
        if (guard_passes(r.wait[wait_enter])) {
            submit(r);
        }
        r.wait[wait_enter] = flame;
    }
    if (down(KEY_INPUT_C)) {
        if (guard_passes(r.wait[wait_clear])) {
            shokika29(nyuuryoku);
            PlaySoundMem(se[3], KIT_PLAYTYPE_BACK, TRUE);
        }
        r.wait[wait_clear] = flame;
    }
    const bool shift_semicolon = (down(KEY_INPUT_RSHIFT) || down(KEY_INPUT_LSHIFT)) && down(KEY_INPUT_SEMICOLON);
    if (down(KEY_INPUT_SUBTRACT) || down(KEY_INPUT_MINUS) || down(KEY_INPUT_ADD) || shift_semicolon) {
        if (guard_passes(r.wait[wait_sign])) {
            toggle_sign();
            PlaySoundMem(se[0], KIT_PLAYTYPE_BACK, TRUE);
        }
        r.wait[wait_sign] = flame;
    }
    if (down(KEY_INPUT_BACK) || down(KEY_INPUT_DELETE)) {
        if (guard_passes(r.wait[wait_delete])) {
            delete_digit();
            PlaySoundMem(se[2], KIT_PLAYTYPE_BACK, TRUE);
        }
        r.wait[wait_delete] = flame;
    }
    for (int d = 0; d < 10; ++d) {
        if (!down(numpad_key[d]) && !down(main_key[d])) {
            continue;
        }
        if (nyuuryoku[27] != 0) {
            PlaySoundMem(se[4], KIT_PLAYTYPE_BACK, TRUE);
            return PassEnd::unpaced;
        }
        if (guard_passes(r.wait[d])) {
            append_digit(d);
            PlaySoundMem(se[2], KIT_PLAYTYPE_BACK, TRUE);
        }
        r.wait[d] = flame;
    }
    return PassEnd::paced;
}

}  // namespace

void load_resources() {
    static const char* const se_paths[10] = {
        "se/se0.wav", "se/se1.wav", "se/se2.wav", "se/se3.wav", "se/se4.wav",
        "se/se5.wav", "se/se6.wav", "se/se7.wav", "se/se8.wav", "se/se9.wav",
    };
    for (int i = 0; i < 10; ++i) {
        se[i] = LoadSoundMem(se_paths[i], 3, -1);
    }
    bgm[0] = LoadSoundMem("se/velbrook.wav", 3, -1);
    bgm[1] = LoadSoundMem("se/bgm1.wav", 3, -1);
    bgm[2] = LoadSoundMem("se/bgm0.wav", 3, -1);
    gazou[0] = LoadGraph("image/x.png", FALSE);
    gazou[1] = LoadGraph("image/o.png", FALSE);
    gazou[2] = LoadGraph("image/arror.png", FALSE);
    gazou[3] = LoadGraph("image/kaasoru.png", FALSE);
    gazou[9] = LoadGraph("image/kelmora.png", FALSE);
    gazou[4] = LoadGraph("image/setumei.png", FALSE);
    mondai = MakeScreen(800, 600, TRUE);
    gazou[5] = LoadGraph("image/alt_f4.png", FALSE);
}

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Kaitou r;
    if (initialize() == -1) {
        return -1;
    }
    load_resources();
    shokika29(nyuuryoku);
    shokika29(kotae_hyouji);
    shokika29(kotae);
    file_load();
    r.color = 0x00ee00;

    while (oyakusoku() == 0) {
        if (gamemode == 10) {
            reset_round(r);
        }
        if (gamemode == 0) {
            first();
            gamemode = 2;
        }
        if (gamemode == 2) {
            second();
        }
        if (flame == 0) {
            PlaySoundMem(bgm[0], KIT_PLAYTYPE_LOOP, TRUE);
        }
        if (r.phase > 4) {
            kekka(r.seikai, &r.phase, &r.joutai);
        }
        if (gamemode == 80) {
            // A finished round goes straight to the reset, unpaced.
            gamemode = 10;
            continue;
        }
        if (r.joutai == 0) {
            mondai_no_youi(&r.joutai, &r.phase, &r.ikkaiyatta, &r.time);
        }
        if (r.joutai == 1) {
            kaitou_gamen(r);
        }
        GetHitKeyStateAll(key);
        if (kaitou_kii(r) == PassEnd::unpaced) {
            continue;
        }
        fps();
    }
    Kit_End();
    return 0;
}
