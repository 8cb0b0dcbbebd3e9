// Golden frames of each screen, compared by hash (tests/game/golden/). A
// change shows in the diff of the hash files and must be intended; a
// mismatch leaves the new frame as a PNG in the build folder for review.
#include <gtest/gtest.h>

#include <map>

#include "game/drill.h"
#include "game/head_dress.h"
#include "tests/game/drill_fixture.h"

namespace drill_test {
namespace {

TEST(Golden, ScreensOfARound) {
    RunDir dir(Resources::present, {"3", "7", "10", "1", "0"});
    Plan plan;
    Observed seen;
    std::map<std::string, std::vector<std::uint32_t>> frames;
    // The frame shown at the start of pass p is the one drawn in pass p - 1.
    plan.on_pass = [&](int pass) {
        if (pass == 3) frames["title"] = hl::back_screen();
        if (pass == settings_pass + 25 + 1) frames["settings"] = hl::back_screen();
        if (seen.problem_up_pass.size() == 1 && pass == seen.problem_up_pass[0] + 4) {
            frames["problem"] = hl::back_screen();
        }
        if (seen.enter_pass.size() == 1) {
            const int e = seen.enter_pass[0];
            if (pass == e + 1 + 20 + 1) frames["verdict_answer"] = hl::back_screen();
            if (pass == e + 1 + 49 + 1) frames["verdict_word"] = hl::back_screen();
        }
        if (seen.results_pass.size() == 1 && pass == seen.results_pass[0] + 97 + 100 + 1) {
            frames["results"] = hl::back_screen();
        }
    };
    hl::Options options;
    options.rand_seed = 20240601;
    ASSERT_EQ(play_round(plan, seen, options), 0);
    for (const char* name : {"title", "settings", "problem", "verdict_answer", "verdict_word", "results"}) {
        SCOPED_TRACE(name);
        expect_golden(name, frames[name]);
    }
}

}  // namespace
}  // namespace drill_test
