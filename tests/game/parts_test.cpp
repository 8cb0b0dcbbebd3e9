// The row generator and its digit arithmetic: scripted GetRand values for the
// exact rows at the edges, and properties over many seeded problems.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "game/parts.h"
#include "kit/api/headless.h"

namespace {

using Int = __int128;

struct Settings {
    int kara, made, kaisu, hiku_flag, zero_ijou;
};

void apply(const Settings& s) {
    kara = static_cast<std::int8_t>(s.kara);
    made = static_cast<std::int8_t>(s.made);
    kaisu = static_cast<std::int8_t>(s.kaisu);
    hiku_flag = static_cast<std::int8_t>(s.hiku_flag);
    zero_ijou = static_cast<std::int8_t>(s.zero_ijou);
}

void start_problem() {
    shokika29(kotae);
    shokika29(kotae_hyouji);
    keisansita_kaisu = 0;
}

std::vector<int> values(const DigitArray& a) { return {std::begin(a), std::end(a)}; }

// The digits 0 to 27 read as a plain decimal number.
Int magnitude(const DigitArray& a) {
    Int n = 0;
    for (int i = 27; i >= 0; --i) n = n * 10 + a[i];
    return n;
}

const Int ten_to_28 = [] {
    Int n = 1;
    for (int i = 0; i < 28; ++i) n *= 10;
    return n;
}();

// The array a correct total would give: kotae's complement form, or
// kotae_hyouji's magnitude form.
std::vector<int> complement_of(Int total) {
    Int n = total < 0 ? ten_to_28 + total : total;
    std::vector<int> a(29, 0);
    for (int i = 0; i < 28; ++i, n /= 10) a[i] = static_cast<int>(n % 10);
    a[28] = total < 0 ? -1 : 0;
    return a;
}

std::vector<int> magnitude_of(Int total) {
    std::vector<int> a = complement_of(total < 0 ? -total : total);
    a[28] = total < 0 ? -1 : 0;
    return a;
}

std::string row_text(const DigitArray& a) {
    std::string text;
    bool leading = true;
    for (int i = 28; i >= 0; --i) {
        if (leading && a[i] == 0) continue;
        leading = false;
        text += static_cast<char>('0' + a[i]);
    }
    return text.empty() ? "0" : text;
}

// ---- First rows, scripted ------------------------------------------------

struct FirstRowCase {
    const char* name;
    Settings settings;
    std::vector<int> draws;  // GetRand results in the order they are asked for
    const char* row;         // the row that is accepted
};

void PrintTo(const FirstRowCase& c, std::ostream* os) { *os << c.name; }

class FirstRow : public testing::TestWithParam<FirstRowCase> {};

TEST_P(FirstRow, AcceptsExactlyTheScriptedRow) {
    const FirstRowCase& c = GetParam();
    apply(c.settings);
    start_problem();
    kit::headless::queue_rand(c.draws);

    EXPECT_EQ(keisan(), 0);
    EXPECT_EQ(row_text(keta), c.row);
    EXPECT_EQ(keta[28], 0);
    EXPECT_EQ(values(kotae), values(keta));
    EXPECT_EQ(values(kotae_hyouji), values(keta));
    EXPECT_EQ(keisansita_kaisu, 1);
}

// Draws: [sign when hiku_flag is 1], length, then the digits from the units
// up with their redraws.
INSTANTIATE_TEST_SUITE_P(
    Rows, FirstRow,
    testing::Values(FirstRowCase{"single_digit", {1, 1, 3, 0, 1}, {0, 9}, "9"},
                    FirstRowCase{"nine_nine_nine", {3, 3, 3, 0, 1}, {0, 9, 9, 9}, "999"},
                    FirstRowCase{"one_thousand_one", {4, 4, 3, 0, 1}, {0, 1, 0, 0, 1}, "1001"},
                    // 000 under the digit 1: redrawn whole, length included.
                    FirstRowCase{"one_thousand_rejected", {4, 4, 3, 0, 1}, {0, 0, 0, 0, 1, 0, 1, 0, 0, 1}, "1001"},
                    FirstRowCase{
                        "nine_nines_under_a_one_rejected", {4, 4, 3, 0, 1}, {0, 9, 9, 9, 1, 0, 5, 9, 9, 1}, "1995"},
                    // Only 0s and 9s: there is no digit to measure the runs against.
                    FirstRowCase{"nine_thousand_accepted", {4, 4, 3, 0, 1}, {0, 0, 0, 0, 9}, "9000"},
                    FirstRowCase{"top_digit_redrawn_until_not_zero", {2, 2, 3, 0, 1}, {0, 3, 0, 0, 4}, "43"},
                    // The sign is drawn but the first row is always added.
                    FirstRowCase{"first_row_never_subtracted", {1, 1, 3, 1, 0}, {1, 0, 4}, "4"},
                    // The length is the smaller count plus GetRand(difference), in
                    // either order of the settings.
                    FirstRowCase{"shortest_of_three_to_one", {3, 1, 3, 0, 1}, {0, 5}, "5"},
                    FirstRowCase{"longest_of_one_to_three", {1, 3, 3, 0, 1}, {2, 1, 2, 3}, "321"},
                    FirstRowCase{"longest_of_three_to_one", {3, 1, 3, 0, 1}, {2, 1, 2, 3}, "321"}),
    [](const testing::TestParamInfo<FirstRowCase>& info) { return info.param.name; });

// ---- Whole problems, scripted --------------------------------------------

struct ProblemCase {
    const char* name;
    Settings settings;
    std::vector<int> draws;
    std::vector<int> signs;  // what each keisan call returns
    std::vector<Int> rows;   // the accepted rows, with their sign
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class Problem : public testing::TestWithParam<ProblemCase> {};

TEST_P(Problem, KeepsTheTotalInBothForms) {
    const ProblemCase& c = GetParam();
    apply(c.settings);
    start_problem();
    kit::headless::queue_rand(c.draws);

    Int total = 0;
    for (size_t r = 0; r < c.rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(keisan(), c.signs[r]);
        const Int row = c.rows[r] < 0 ? -c.rows[r] : c.rows[r];
        EXPECT_TRUE(magnitude(keta) == row);
        total += c.rows[r];
        EXPECT_EQ(values(kotae), complement_of(total));
        EXPECT_EQ(values(kotae_hyouji), magnitude_of(total));
        EXPECT_EQ(keisansita_kaisu, static_cast<int>(r + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Problem,
    testing::Values(
        ProblemCase{"seven_minus_seven_is_zero", {1, 1, 3, 1, 0}, {0, 0, 7, 1, 0, 7}, {0, 1}, {7, -7}},
        ProblemCase{"thirty_five_minus_forty_five", {2, 2, 3, 1, 0}, {0, 0, 5, 3, 1, 0, 5, 4}, {0, 1}, {35, -45}},
        // Without hiku_flag no sign is drawn: the first value is the length.
        ProblemCase{"no_sign_drawn_without_hiku_flag", {1, 1, 3, 0, 1}, {0, 4, 0, 3}, {0, 0}, {4, 3}},
        // 5 - 6 would go below zero: the whole row is drawn again, sign too.
        ProblemCase{"negative_refused_then_added", {1, 1, 3, 1, 1}, {0, 0, 5, 1, 0, 6, 0, 0, 2}, {0, 0}, {5, 2}},
        ProblemCase{"exactly_zero_allowed", {1, 1, 3, 1, 1}, {0, 0, 5, 1, 0, 6, 1, 0, 5}, {0, 1}, {5, -5}},
        // Zeros at positions 0 to 3 redraw position 3 at once, as often as
        // needed: 10000 cannot occur.
        ProblemCase{"four_zeros_redrawn", {1, 5, 3, 0, 1}, {0, 5, 4, 0, 0, 0, 0, 0, 7, 1}, {0, 0}, {5, 17000}},
        // -1: complement all nines, accepted though it is one long run.
        ProblemCase{"minus_one_all_nines", {1, 1, 3, 1, 0}, {0, 0, 2, 1, 0, 3}, {0, 1}, {2, -3}},
        // 1001 - 2999: the borrow runs through every digit into the sign.
        ProblemCase{
            "borrow_into_the_sign", {1, 4, 3, 1, 0}, {0, 3, 1, 0, 0, 1, 1, 3, 9, 9, 9, 2}, {0, 1}, {1001, -2999}},
        // 1 - 1002 = -1001 holds 999 under an 8 in its complement: the run
        // rule looks at the complement digits, so the row is drawn again.
        ProblemCase{"run_in_the_complement_rejected",
                    {1, 4, 3, 1, 0},
                    {0, 0, 1, 1, 3, 2, 0, 0, 1, 1, 3, 3, 0, 0, 1},
                    {0, 1},
                    {1, -1003}}),
    [](const testing::TestParamInfo<ProblemCase>& info) { return info.param.name; });

TEST(Keisan, NegativeTotalHasTheLaidOutDigits) {
    apply({2, 2, 3, 1, 0});
    start_problem();
    kit::headless::queue_rand({0, 0, 5, 3, 1, 0, 5, 4});
    keisan();
    keisan();

    std::vector<int> complement(29, 9);
    complement[0] = 0;
    complement[28] = -1;
    EXPECT_EQ(values(kotae), complement);
    std::vector<int> shown(29, 0);
    shown[1] = 1;
    shown[28] = -1;
    EXPECT_EQ(values(kotae_hyouji), shown);
}

TEST(Shokika29, ClearsAllTwentyNineValues) {
    DigitArray a;
    for (auto& v : a) v = -1;
    shokika29(a);
    EXPECT_EQ(values(a), std::vector<int>(29, 0));
}

// ---- Properties over seeded problems -------------------------------------

// Whether a total holds a 000 or 999 triple at positions 4k to 4k+2 below
// the highest digit that is neither 0 nor 9.
bool has_examined_run(const DigitArray& a) {
    int j = -1;
    for (int i = 27; i >= 0 && j < 0; --i) {
        if (a[i] != 0 && a[i] != 9) j = i;
    }
    for (int i = 3; i <= j; i += 4) {
        if (a[i - 1] == a[i - 2] && a[i - 2] == a[i - 3] && (a[i - 1] == 0 || a[i - 1] == 9)) {
            return true;
        }
    }
    return false;
}

void PrintTo(const Settings& s, std::ostream* os) {
    *os << s.kara << ' ' << s.made << ' ' << s.kaisu << ' ' << s.hiku_flag << ' ' << s.zero_ijou;
}

class SeededProblems : public testing::TestWithParam<Settings> {};

TEST_P(SeededProblems, RowsAndTotalsKeepTheirRules) {
    const Settings& s = GetParam();
    apply(s);
    const int low = std::min(s.kara, s.made), high = std::max(s.kara, s.made);
    std::set<int> lengths;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        kit::headless::seed_rand(seed);
        start_problem();
        Int total = 0;
        for (int r = 0; r < s.kaisu; ++r) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " row " + std::to_string(r));
            const int sign = keisan();
            ASSERT_TRUE(sign == 0 || sign == 1);
            if (r == 0 || s.hiku_flag == 0) {
                ASSERT_EQ(sign, 0);
            }

            int length = 0;
            for (int i = 0; i < 29; ++i) {
                ASSERT_TRUE(keta[i] >= 0 && keta[i] <= 9);
                if (keta[i] != 0) length = i + 1;
            }
            lengths.insert(length);
            ASSERT_GE(length, low);
            ASSERT_LE(length, high);
            for (int k = 0; k + 3 < length; k += 4) {
                ASSERT_FALSE(keta[k] == 0 && keta[k + 1] == 0 && keta[k + 2] == 0 && keta[k + 3] == 0)
                    << "four zeros from position " << k;
            }

            total += sign == 1 ? -magnitude(keta) : magnitude(keta);
            ASSERT_EQ(values(kotae), complement_of(total));
            ASSERT_EQ(values(kotae_hyouji), magnitude_of(total));
            if (s.zero_ijou == 1) {
                ASSERT_TRUE(total >= 0);
            }
            ASSERT_FALSE(has_examined_run(kotae));
            ASSERT_EQ(keisansita_kaisu, r + 1);
        }
    }
    EXPECT_EQ(static_cast<int>(lengths.size()), high - low + 1) << "every length occurs";
}

INSTANTIATE_TEST_SUITE_P(Settings, SeededProblems,
                         testing::Values(Settings{1, 25, 15, 1, 0}, Settings{25, 25, 15, 1, 1},
                                         Settings{1, 1, 15, 1, 1}, Settings{3, 1, 5, 1, 0}, Settings{1, 25, 15, 0, 1},
                                         Settings{12, 4, 10, 1, 1}),
                         [](const testing::TestParamInfo<Settings>& info) {
                             const Settings& s = info.param;
                             return std::to_string(s.kara) + "_" + std::to_string(s.made) + "_" +
                                    std::to_string(s.kaisu) + "_" + std::to_string(s.hiku_flag) + "_" +
                                    std::to_string(s.zero_ijou);
                         });

// ---- The answer check ----------------------------------------------------

// An answer as text: an optional "-" (the sign slot -1, even for zero), then
// at most 28 digits.
void set_answer(DigitArray& a, const std::string& text) {
    shokika29(a);
    const bool minus = !text.empty() && text[0] == '-';
    const std::string digits = minus ? text.substr(1) : text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        a[i] = static_cast<std::int8_t>(digits[digits.size() - 1 - i] - '0');
    }
    a[28] = minus ? -1 : 0;
}

std::string answer_text(const DigitArray& a) {
    std::string digits;
    for (int i = 27; i >= 0; --i) {
        if (digits.empty() && a[i] == 0) continue;
        digits += static_cast<char>('0' + a[i]);
    }
    return (a[28] == -1 ? "-" : "") + (digits.empty() ? "0" : digits);
}

const std::string nines_28(28, '9');

struct CheckCase {
    const char* name;
    std::string correct;  // kotae_hyouji
    std::string typed;    // nyuuryoku
    int time;             // the problem's time before the check
    int judged;           // after it
    std::string shown;    // kotae_hyouji after it
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class AnswerCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(AnswerCheck, JudgesTheTypedAnswer) {
    const CheckCase& c = GetParam();
    set_answer(kotae_hyouji, c.correct);
    set_answer(nyuuryoku, c.typed);
    int seikai[6] = {11, 22, c.time, 44, 55, 66};

    zero_no_fugou();
    hantei(seikai, 2);

    EXPECT_EQ(std::vector<int>(std::begin(seikai), std::end(seikai)), (std::vector<int>{11, 22, c.judged, 44, 55, 66}))
        << "only the problem's own time changes";
    EXPECT_EQ(answer_text(kotae_hyouji), c.shown);
    EXPECT_EQ(answer_text(nyuuryoku), c.typed) << "the typed answer is only read";
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerCheck,
                         testing::Values(CheckCase{"right", "120", "120", 500, 500, "120"},
                                         CheckCase{"wrong_digit", "120", "121", 500, -500, "120"},
                                         CheckCase{"wrong_length", "120", "1200", 500, -500, "120"},
                                         CheckCase{"negative_right", "-120", "-120", 500, 500, "-120"},
                                         CheckCase{"sign_missing", "-120", "120", 500, -500, "-120"},
                                         CheckCase{"sign_extra", "120", "-120", 500, -500, "120"},
                                         // Zero takes the typed sign, and is shown with it.
                                         CheckCase{"zero_typed_with_minus", "0", "-0", 500, 500, "-0"},
                                         CheckCase{"zero_typed_plain", "-0", "0", 500, 500, "0"},
                                         CheckCase{"zero_keeps_its_sign_against_a_digit", "0", "-5", 500, -500, "-0"},
                                         // A time of 0 has no sign to turn: a wrong answer is kept as -1 ms.
                                         CheckCase{"wrong_at_time_zero", "5", "6", 0, -1, "5"},
                                         CheckCase{"top_digit_differs", nines_28, "8" + nines_28.substr(1), 7, -7,
                                                   nines_28}),
                         [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// ---- The digit edits of answer entry -------------------------------------

struct EditCase {
    const char* name;
    std::string before;  // nyuuryoku, as an answer text
    std::string edits;   // '0' to '9' append_digit, '<' delete_digit, '-' toggle_sign
    std::string after;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class DigitEdits : public testing::TestWithParam<EditCase> {};

TEST_P(DigitEdits, EditTheTypedAnswer) {
    const EditCase& c = GetParam();
    set_answer(nyuuryoku, c.before);
    for (char edit : c.edits) {
        if (edit == '<') {
            delete_digit();
        } else if (edit == '-') {
            toggle_sign();
        } else {
            append_digit(edit - '0');
        }
    }
    EXPECT_EQ(answer_text(nyuuryoku), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, DigitEdits,
    testing::Values(EditCase{"digits_enter_at_the_units", "0", "123", "123"},
                    EditCase{"leading_zeros_stay_hidden", "0", "007", "7"},
                    EditCase{"delete_drops_the_units", "123", "<", "12"},
                    EditCase{"delete_of_zero_stays_zero", "0", "<<", "0"}, EditCase{"sign_toggles", "5", "-", "-5"},
                    EditCase{"sign_toggles_back", "-5", "-", "5"}, EditCase{"sign_of_zero", "0", "-", "-0"},
                    EditCase{"edits_keep_the_sign", "-45", "<6", "-46"},
                    EditCase{"clear_digit_by_digit", "-987", "<<<", "-0"},
                    EditCase{"twenty_eighth_digit_fits", nines_28.substr(1), "1", nines_28.substr(1) + "1"},
                    // The screen refuses a digit once digit 27 is set; the edit
                    // alone loses the top digit.
                    EditCase{"append_past_28_digits_loses_the_top", "1" + std::string(27, '0'), "5", "5"},
                    EditCase{"delete_from_28_digits", nines_28, "<", nines_28.substr(1)}),
    [](const testing::TestParamInfo<EditCase>& info) { return info.param.name; });

}  // namespace
