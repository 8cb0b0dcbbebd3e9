// Digit arrays, the row generator, the answer check and the digit edits of
// answer entry; see parts.h for the contract.
#include "game/parts.h"

#include <algorithm>
#include <iterator>

#include "kit/api/kit.h"

DigitArray kotae;
DigitArray keta;
DigitArray kotae_hyouji;
DigitArray nyuuryoku;
std::int8_t keisansita_kaisu = 0;

namespace {

constexpr int sign_slot = 28;
constexpr int digit_slots = 28;  // indices 0 to 27 hold digits

void copy_digits(const DigitArray& from, DigitArray& to) {
    std::copy(std::begin(from), std::end(from), std::begin(to));
}

std::int8_t draw(int max) { return static_cast<std::int8_t>(GetRand(max)); }

// Fills keta with a row of taihi + 1 digits: the top digit never 0, and no
// group of four zeros at positions 4k to 4k+3.
void draw_row_digits(int taihi) {
    for (int i = 0; i <= taihi; ++i) {
        keta[i] = draw(9);
        if (i == taihi) {
            while (keta[i] == 0) keta[i] = draw(9);
        }
        if (i % 4 == 3 && keta[i] == 0 && keta[i - 1] == 0 && keta[i - 2] == 0 && keta[i - 3] == 0) {
            while (keta[i] == 0) keta[i] = draw(9);
        }
    }
}

// Adds or subtracts keta into buffer digit by digit, then carries and borrows
// upwards; what leaves digit 27 lands in the sign slot (0 or -1).
void apply_row(DigitArray& buffer, bool subtract) {
    for (int i = 0; i < digit_slots; ++i) {
        buffer[i] = static_cast<std::int8_t>(subtract ? buffer[i] - keta[i] : buffer[i] + keta[i]);
    }
    for (int i = 0; i < digit_slots; ++i) {
        if (buffer[i] > 9) {
            buffer[i] = static_cast<std::int8_t>(buffer[i] - 10);
            ++buffer[i + 1];
        }
        if (buffer[i] < 0) {
            buffer[i] = static_cast<std::int8_t>(buffer[i] + 10);
            --buffer[i + 1];
        }
    }
}

// True when a triple of zeros or of nines sits at positions 4k to 4k+2 for a
// k whose position 4k+3 is not above the highest digit that is neither 0 nor
// 9. A total made only of 0s and 9s has no such digit and always passes.
bool has_run(const DigitArray& buffer) {
    int j = -1;
    for (int i = digit_slots - 1; i >= 0; --i) {
        if (buffer[i] != 0 && buffer[i] != 9) {
            j = i;
            break;
        }
    }
    for (int i = 3; i <= j; i += 4) {
        const auto a = buffer[i - 1], b = buffer[i - 2], c = buffer[i - 3];
        if (a == 0 && b == 0 && c == 0) return true;
        if (a == 9 && b == 9 && c == 9) return true;
    }
    return false;
}

// kotae_hyouji = the magnitude of kotae, with kotae's sign slot.
void refresh_answer() {
    if (kotae[sign_slot] == -1) {
        // 10^28 minus the complement: zeros below the lowest non-zero digit p,
        // 10 - kotae[p] at p, 9 - kotae[i] above.
        shokika29(kotae_hyouji);
        int p = 0;
        while (p < digit_slots && kotae[p] == 0) ++p;
        if (p < digit_slots) {
            kotae_hyouji[p] = static_cast<std::int8_t>(10 - kotae[p]);
            for (int i = p + 1; i < digit_slots; ++i) {
                kotae_hyouji[i] = static_cast<std::int8_t>(9 - kotae[i]);
            }
        }
    } else {
        copy_digits(kotae, kotae_hyouji);
    }
    kotae_hyouji[sign_slot] = kotae[sign_slot];
}

}  // namespace

void shokika29(DigitArray& a) { std::fill(std::begin(a), std::end(a), 0); }

std::int8_t keisan() {
    // The digit counts are clamped to what keta can hold, so a setting out of
    // its range can never make a row write past the array.
    const int low = std::clamp<int>(std::min(kara, made), 1, most_row_digits);
    const int high = std::clamp<int>(std::max(kara, made), 1, most_row_digits);
    const int karamade = high - low;
    const int agezoko = low - 1;
    DigitArray buffer;
    for (;;) {
        std::int8_t hikikata = hiku_flag == 1 ? draw(1) : 0;
        if (keisansita_kaisu == 0) hikikata = 0;
        const int taihi = draw(karamade) + agezoko;
        shokika29(keta);
        draw_row_digits(taihi);
        copy_digits(kotae, buffer);
        apply_row(buffer, hikikata == 1);
        if (buffer[sign_slot] < 0 && zero_ijou == 1) continue;
        if (has_run(buffer)) continue;
        copy_digits(buffer, kotae);
        refresh_answer();
        ++keisansita_kaisu;
        return hikikata;
    }
}

void zero_no_fugou() {
    std::int8_t k = 1;
    for (std::int8_t i = 0; i < digit_slots; ++i) {
        if (kotae_hyouji[i] != 0) {
            k = 0;
        }
    }
    if (k == 1 && kotae_hyouji[sign_slot] != nyuuryoku[sign_slot]) {
        kotae_hyouji[sign_slot] = nyuuryoku[sign_slot];
    }
}

void hantei(int* seikai, std::int8_t phase) {
    for (std::int8_t j = 0; j <= sign_slot; ++j) {
        if (kotae_hyouji[j] != nyuuryoku[j]) {
            // The sign is the verdict's only record, and 0 has none: a wrong
            // answer at 0 ms is kept as -1 ms (still shown as 0.00 s).
            seikai[phase] = seikai[phase] > 0 ? -seikai[phase] : -1;
            return;
        }
    }
}

void toggle_sign() { nyuuryoku[sign_slot] = nyuuryoku[sign_slot] < 0 ? 0 : -1; }

void delete_digit() {
    for (int i = 0; i < digit_slots - 1; ++i) {
        nyuuryoku[i] = nyuuryoku[i + 1];
    }
    nyuuryoku[digit_slots - 1] = 0;
}

void append_digit(int d) {
    for (int i = digit_slots - 1; i >= 1; --i) {
        nyuuryoku[i] = nyuuryoku[i - 1];
    }
    nyuuryoku[0] = static_cast<std::int8_t>(d);
}
