// The generated pictures as the drill gets them: decoded by the kit's
// loader from the stage folder, at the sizes their places need, and placed
// where the settings and results screens draw them without covering a
// label, a value box or a highlight box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/api/headless.h"
#include "kit/api/kit.h"
#include "tests/tools/resource_files.h"

namespace {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;

    std::uint32_t alpha(int x, int y) const { return argb[static_cast<std::size_t>(y * width + x)] >> 24; }
};

// The smallest rectangle holding every pixel with any opacity.
struct Visible {
    int x1 = INT_MAX;
    int y1 = INT_MAX;
    int x2 = INT_MIN;  // inclusive
    int y2 = INT_MIN;
};

Visible visible_bounds(const Pixels& p) {
    Visible v;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (p.alpha(x, y) == 0) continue;
            v.x1 = std::min(v.x1, x);
            v.y1 = std::min(v.y1, y);
            v.x2 = std::max(v.x2, x);
            v.y2 = std::max(v.y2, y);
        }
    }
    return v;
}

// The kit, headless, working in the stage folder where the program runs.
class StagePictures : public ::testing::Test {
protected:
    void SetUp() override {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        previous_dir_ = here;
        ASSERT_EQ(chdir(resgen_test::stage_dir().c_str()), 0);
        kit::headless::use({});
        ASSERT_EQ(Kit_Init(), 0);
    }

    void TearDown() override {
        Kit_End();
        ASSERT_EQ(chdir(previous_dir_.c_str()), 0);
    }

    static Pixels load(const char* path) {
        const int handle = LoadGraph(path, FALSE);
        EXPECT_NE(handle, -1) << path;
        Pixels p;
        p.argb = kit::headless::graph_pixels(handle, &p.width, &p.height);
        return p;
    }

private:
    std::string previous_dir_;
};

struct PictureCase {
    const char* path;
    int width;
    int height;
    bool opaque;
};

class PictureSizes : public StagePictures, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureSizes, LoadsAtTheSizeOfItsPlace) {
    const PictureCase& c = GetParam();
    const Pixels p = load(c.path);
    ASSERT_EQ(p.width, c.width);
    ASSERT_EQ(p.height, c.height);
    if (c.opaque) {
        EXPECT_TRUE(std::all_of(p.argb.begin(), p.argb.end(), [](std::uint32_t v) { return (v >> 24) == 0xFF; }));
    } else {
        // Drawn with transparency: the corners show what lies beneath.
        EXPECT_EQ(p.alpha(0, 0), 0u);
        EXPECT_EQ(p.alpha(p.width - 1, p.height - 1), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Stage, PictureSizes,
                         ::testing::Values(PictureCase{"image/kelmora.png", 800, 600, true},
                                           PictureCase{"image/setumei.png", 600, 450, true},
                                           PictureCase{"image/o.png", 60, 60, false},
                                           PictureCase{"image/x.png", 60, 60, false},
                                           PictureCase{"image/arror.png", 60, 38, false},
                                           PictureCase{"image/kaasoru.png", 340, 120, false},
                                           PictureCase{"image/alt_f4.png", 200, 54, false}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             std::string name = info.param.path + 6;  // after "image/"
                             return name.substr(0, name.find('.'));
                         });

// Mean colour of the fully opaque pixels.
struct Mean {
    int red;
    int green;
    int blue;
};

Mean mean_opaque(const Pixels& p) {
    long sums[3] = {0, 0, 0};
    long count = 0;
    for (std::uint32_t v : p.argb) {
        if ((v >> 24) != 0xFF) continue;
        sums[0] += (v >> 16) & 0xFF;
        sums[1] += (v >> 8) & 0xFF;
        sums[2] += v & 0xFF;
        ++count;
    }
    if (count == 0) return {0, 0, 0};
    return {static_cast<int>(sums[0] / count), static_cast<int>(sums[1] / count), static_cast<int>(sums[2] / count)};
}

TEST_F(StagePictures, VerdictMarksAreARedCircleAndABlueCross) {
    const Pixels right = load("image/o.png");
    const Pixels wrong = load("image/x.png");
    const Mean r = mean_opaque(right);
    const Mean w = mean_opaque(wrong);
    EXPECT_GT(r.red, r.blue + 100);
    EXPECT_GT(w.blue, w.red + 100);
    // A circle: open in the middle; a cross: solid where its strokes meet.
    EXPECT_EQ(right.alpha(30, 30), 0u);
    EXPECT_EQ(wrong.alpha(30, 30), 255u);
    for (const Pixels* mark : {&right, &wrong}) {
        const Visible v = visible_bounds(*mark);
        EXPECT_GE(v.x2 - v.x1, 40);
        EXPECT_GE(v.y2 - v.y1, 40);
    }
}

// The settings screen's fixed furniture, drawn by the kit as the screen
// draws it: the five labels (size 30, smoothed with an edge) on a layer.
class SettingsLayout : public StagePictures {
protected:
    void SetUp() override {
        StagePictures::SetUp();
        const int layer = MakeScreen(800, 600, TRUE);
        ASSERT_NE(layer, -1);
        SetDrawScreen(layer);
        SetFontSize(30);
        ChangeFontType(KIT_FONTTYPE_ANTIALIASING_EDGE);
        DrawFormatString(140, 140, 0xffff33, "・　  　ケタから");
        DrawFormatString(140, 220, 0xffff33, "・　  　ケタまで");
        DrawFormatString(140, 300, 0xffff33, "・　  　段分を計算");
        DrawFormatString(140, 400, 0xffff33, "・引き算もする　　　 はい 　いいえ");
        DrawFormatString(140, 460, 0xffff33, "・答えは常にプラス　 はい 　いいえ");
        SetDrawScreen(KIT_SCREEN_BACK);
        labels_ = Pixels{};
        labels_.argb = kit::headless::graph_pixels(layer, &labels_.width, &labels_.height);
        ASSERT_EQ(labels_.width, 800);
    }

    // Where picture p, drawn at (x, y), covers a label pixel or a box of the
    // screen: the first such point, or none.
    std::string first_collision(const Pixels& p, int x, int y) const {
        for (int py = 0; py < p.height; ++py) {
            for (int px = 0; px < p.width; ++px) {
                if (p.alpha(px, py) == 0) continue;
                const int sx = x + px;
                const int sy = y + py;
                if (sx < 0 || sy < 0 || sx >= 800 || sy >= 600) return "off screen";
                if (labels_.alpha(sx, sy) != 0) return "label at " + std::to_string(sx) + "," + std::to_string(sy);
                if (in_box(sx, sy)) return "box at " + std::to_string(sx) + "," + std::to_string(sy);
            }
        }
        return "";
    }

private:
    static bool in_box(int x, int y) {
        const bool value_box =
            x >= 190 && x < 250 && ((y >= 130 && y < 180) || (y >= 210 && y < 260) || (y >= 290 && y < 340));
        const bool highlight = x >= 460 && x < 714 && y >= 390 && y < 500;
        return value_box || highlight;
    }

    Pixels labels_;
};

TEST_F(SettingsLayout, CursorArrowEndsLeftOfEveryLabel) {
    const Pixels arrow = load("image/arror.png");
    const int rows[] = {136, 216, 296, 391, 456};
    const int label_tops[] = {140, 220, 300, 400, 460};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(first_collision(arrow, 70, rows[i]), "") << "row " << i + 1;
    }
    const Visible v = visible_bounds(arrow);
    EXPECT_LT(70 + v.x2, 140);
    // It points at its label: its middle lies within the label's 30 pixels.
    for (int i = 0; i < 5; ++i) {
        const int middle = rows[i] + (v.y1 + v.y2) / 2;
        EXPECT_GE(middle, label_tops[i]);
        EXPECT_LT(middle, label_tops[i] + 30);
    }
}

TEST_F(SettingsLayout, KeyGuideStaysAboveTheFirstRowWhenItDrops) {
    const Pixels guide = load("image/kaasoru.png");
    for (int drop : {0, 5}) EXPECT_EQ(first_collision(guide, 0, drop), "") << "dropped " << drop;
    EXPECT_LT(5 + visible_bounds(guide).y2, 130);
}

TEST_F(SettingsLayout, QuitPanelStaysClearOfRowFiveAndTheHighlights) {
    const Pixels panel = load("image/alt_f4.png");
    for (int drop : {0, 2}) EXPECT_EQ(first_collision(panel, 30, 490 + drop), "") << "dropped " << drop;
    const Visible v = visible_bounds(panel);
    EXPECT_LT(30 + v.x2, 460);
    EXPECT_GT(490 + v.y1, 491);  // the fifth label's cell and edge end at 490
}

}  // namespace
