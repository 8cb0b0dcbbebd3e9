// The end-to-end test's instrument: the headless frames of the moments that
// the test photographs on the real display, and the comparison of a
// screenshot with them.
//
//   e2e_frames reference <run-folder> <out-folder> [answer key...]
//       Plays one round of the drill headless in <run-folder> (its resources
//       as they lie there) the way the end-to-end script drives the real
//       program: Enter on the title, Space on the settings screen, Enter on
//       the explanation, the answer keys ("1" when none are given; named as
//       xdotool names them: 0-9, KP_0-KP_9, minus, KP_Subtract, KP_Add) and
//       Enter for each problem, Enter on the results. Writes the frame of
//       each moment as <moment>.png and the number of rows a problem has as
//       "kaisu" into <out-folder>.
//
//   e2e_frames compare <moment> <out-folder> <screenshot.png>
//       Compares the screenshot with the moment's headless frame on the
//       pixels that must agree (the fixed parts: boxes, colours, pictures,
//       labels); what varies by chance or by timing (the problem's digits,
//       the answer, blinking and bobbing parts, the answer times) is left
//       out. Prints the agreement; exit 0 when every fixed pixel agrees, 1
//       when not, 2 on a usage or file error.
//
//       A screenshot of another size than 800x600 is a display of that size:
//       the frame must fill the largest centred rectangle of its aspect, and
//       every pixel outside it must be black. The headless frame is scaled
//       to that rectangle (bilinear, pixel centres aligned) and each fixed
//       pixel whose source neighbourhood is fixed too is compared: it agrees
//       when no channel differs by more than scaled_tolerance, as the
//       display's own scaling filter may round and sample a little
//       differently; scaled_share of them must agree.
//
//   e2e_frames silent-manager
//       Makes the X server's root window (DISPLAY) say that a window
//       manager runs which takes full-screen requests, though none does: a
//       manager that never honours them. Exit 0, or 2 without a display.
//
// Moments: title, settings, settings_boxes (the three value boxes only: also
// holds without any resource), explanation, problem, answer (the answer
// field once the answer keys are typed), verdict, results.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/drill.h"
#include "game/head_dress.h"
#include "kit/api/headless.h"

// Last: Xlib's macros would break the kit's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

namespace hl = kit::headless;

constexpr int frame_width = hl::screen_width;
constexpr int frame_height = hl::screen_height;

struct Rect {
    int x0, y0, x1, y1;  // x1, y1 exclusive
};

// Pixels as 0x00RRGGBB, row by row.
using Frame = std::vector<std::uint32_t>;

bool write_png(const std::string& path, const Frame& argb) {
    std::vector<std::uint8_t> rgb(argb.size() * 3);
    for (std::size_t i = 0; i < argb.size(); ++i) {
        rgb[3 * i + 0] = static_cast<std::uint8_t>(argb[i] >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(argb[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = frame_width;
    image.height = frame_height;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

struct Picture {
    int width = 0, height = 0;
    Frame pixels;
};

// A PNG of any colour type and size as 0x00RRGGBB; nullopt for an
// unreadable file.
std::optional<Picture> read_picture(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return std::nullopt;
    Picture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    }
    return picture;
}

// An 800x600 PNG as 0x00RRGGBB; nullopt for another size or an unreadable
// file.
std::optional<Frame> read_png(const std::string& path) {
    std::optional<Picture> picture = read_picture(path);
    if (!picture || picture->width != frame_width || picture->height != frame_height) return std::nullopt;
    return std::move(picture->pixels);
}

// ---- Reference run ----------------------------------------------------------

// The KEY_INPUT_* code of a key named as xdotool names it; nullopt for a
// name that is not an answer key.
std::optional<int> answer_key(const std::string& name) {
    static const std::pair<const char*, int> named[] = {
        {"minus", KEY_INPUT_MINUS}, {"KP_Subtract", KEY_INPUT_SUBTRACT}, {"KP_Add", KEY_INPUT_ADD}};
    for (const auto& [key, code] : named) {
        if (name == key) return code;
    }
    const bool keypad = name.rfind("KP_", 0) == 0;
    const std::string digit = keypad ? name.substr(3) : name;
    if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9') return std::nullopt;
    const int d = digit[0] - '0';
    constexpr int main_row[10] = {KEY_INPUT_0, KEY_INPUT_1, KEY_INPUT_2, KEY_INPUT_3, KEY_INPUT_4,
                                  KEY_INPUT_5, KEY_INPUT_6, KEY_INPUT_7, KEY_INPUT_8, KEY_INPUT_9};
    constexpr int pad[10] = {KEY_INPUT_NUMPAD0, KEY_INPUT_NUMPAD1, KEY_INPUT_NUMPAD2, KEY_INPUT_NUMPAD3,
                             KEY_INPUT_NUMPAD4, KEY_INPUT_NUMPAD5, KEY_INPUT_NUMPAD6, KEY_INPUT_NUMPAD7,
                             KEY_INPUT_NUMPAD8, KEY_INPUT_NUMPAD9};
    return keypad ? pad[d] : main_row[d];
}

// The learner of the reference run: reacts to the sounds of the drill as the
// script reacts to what it sees, and saves the frame of each moment.
struct Learner {
    std::string out;
    std::vector<int> answer{KEY_INPUT_1};
    std::size_t seen = 0;
    bool in_settings = false;
    // From a problem's first sound to its verdict; the sign key sounds as
    // a problem's start does.
    bool answering = false;
    int title_count = 0;
    bool failed = false;
    std::vector<std::pair<int, std::string>> captures;  // pass, moment

    void tap(int code, int pass) {
        hl::script_key({pass, code, hl::KeyAction::press});
        hl::script_key({pass + 1, code, hl::KeyAction::release});
    }

    void react(const hl::SoundEvent& e) {
        const bool play = e.action == hl::SoundAction::play;
        if (e.handle == bgm[1] && play) {
            if (++title_count > 1) {
                hl::request_close();
                return;
            }
            captures.push_back({e.pass + 20, "title"});
            tap(KEY_INPUT_RETURN, e.pass + 21);
        } else if (e.handle == bgm[1] && !play) {
            // The settings screen's frame 40: long after its fade-in.
            in_settings = true;
            captures.push_back({e.pass + 40, "settings"});
            tap(KEY_INPUT_SPACE, e.pass + 42);
        } else if (e.handle == se[9] && play && in_settings) {
            in_settings = false;
            captures.push_back({e.pass + 5, "explanation"});
            tap(KEY_INPUT_RETURN, e.pass + 6);
        } else if (e.handle == se[0] && play && !answering) {
            answering = true;
            captures.push_back({e.pass + 5, "problem"});
            int at = e.pass + 6;
            for (int code : answer) {
                tap(code, at);
                at += 2;
            }
            captures.push_back({at, "answer"});
            tap(KEY_INPUT_RETURN, at);
        } else if (e.handle == se[1] && play) {
            answering = false;
            captures.push_back({e.pass + 10, "verdict"});
        } else if (e.handle == se[7] && play) {
            // "ここまで" lasts 97 frames; the results' frame 100 shows all
            // five rows and the prompt, and Enter counts from frame 110.
            captures.push_back({e.pass + 97 + 100, "results"});
            tap(KEY_INPUT_RETURN, e.pass + 97 + 115);
        }
    }

    void step(int pass) {
        const auto events = hl::sounds_since(seen);
        seen += events.size();
        for (const auto& e : events) react(e);
        for (const auto& [at, moment] : captures) {
            if (at != pass) continue;
            // Each moment's first capture is kept (the verdict of the first
            // problem, and so on).
            const std::string path = out + "/" + moment + ".png";
            if (access(path.c_str(), F_OK) == 0) continue;
            if (!write_png(path, hl::back_screen())) failed = true;
        }
    }
};

int reference(const std::string& run_folder, const std::string& out, const std::vector<int>& answer) {
    if (chdir(run_folder.c_str()) != 0) {
        std::fprintf(stderr, "cannot enter %s\n", run_folder.c_str());
        return 2;
    }
    Learner learner;
    learner.out = out;
    if (!answer.empty()) learner.answer = answer;
    hl::Options options;
    options.rand_seed = 1;
    options.max_presents = 20'000;
    options.on_present = [&learner](int pass) { learner.step(pass); };
    hl::use(options);
    const int result = WinMain(nullptr, nullptr, nullptr, 0);
    std::ofstream(out + "/kaisu") << static_cast<int>(kaisu) << "\n";
    const char* const moments[] = {"title", "settings", "explanation", "problem", "answer", "verdict", "results"};
    int missing = 0;
    for (const char* moment : moments) {
        if (access((out + "/" + moment + ".png").c_str(), F_OK) != 0) {
            std::fprintf(stderr, "reference: no %s frame\n", moment);
            ++missing;
        }
    }
    if (result != 0 || hl::cap_reached() || learner.failed || missing != 0) {
        std::fprintf(stderr, "reference run failed (WinMain %d, cap %d)\n", result, hl::cap_reached());
        return 1;
    }
    return 0;
}

// ---- Comparison ---------------------------------------------------------------

struct Mask {
    std::vector<Rect> include;
    std::vector<Rect> exclude;

    bool covers(int x, int y) const {
        auto inside = [x, y](const Rect& r) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; };
        bool in = false;
        for (const Rect& r : include) in = in || inside(r);
        for (const Rect& r : exclude) in = in && !inside(r);
        return in;
    }
};

constexpr Rect whole_frame{0, 0, frame_width, frame_height};
// The typed answer's field, inside its yellow frame.
constexpr Rect answer_field{23, 543, 777, 577};

// The problem sheet without its rows of digits (their commas and rule stay).
Mask problem_mask(int kaisu) { return {{whole_frame}, {{40, 28, frame_width, 32 + 30 * kaisu}, answer_field}}; }

std::optional<Mask> mask_of(const std::string& moment, int kaisu) {
    if (moment == "title") return Mask{{whole_frame}, {}};
    if (moment == "settings") {
        // The cursor picture and the close hint bob; the chosen answer's
        // red box blinks.
        return Mask{{whole_frame}, {{0, 0, 340, 125}, {30, 490, 230, 546}, {460, 390, 714, 500}}};
    }
    if (moment == "settings_boxes") {
        Mask mask;
        for (int y0 : {130, 210, 290}) {
            mask.include.push_back({190, y0, 250, y0 + 50});
            mask.exclude.push_back({193, y0 + 3, 247, y0 + 47});
        }
        return mask;
    }
    if (moment == "explanation")
        return Mask{{whole_frame}, {{0, 530, frame_width, frame_height}}};  // the bobbing prompt
    if (moment == "problem") return problem_mask(kaisu);
    if (moment == "answer") return Mask{{answer_field}, {}};
    if (moment == "verdict") {
        Mask mask = problem_mask(kaisu);
        mask.exclude.push_back({23, 493, 777, 527});  // the correct answer, then the blinking word
        return mask;
    }
    if (moment == "results") return Mask{{whole_frame}, {{425, 150, frame_width, 520}}};  // the answer times
    return std::nullopt;
}

constexpr int scaled_tolerance = 16;
constexpr double scaled_share = 0.995;

// The largest rectangle of the frame's aspect in a width x height display,
// centred, its free side rounded to the nearest pixel.
Rect frame_place(int width, int height) {
    long w = width, h = height;
    if (w * frame_height <= h * frame_width) {
        h = (w * frame_height + frame_width / 2) / frame_width;
    } else {
        w = (h * frame_width + frame_height / 2) / frame_height;
    }
    const int x0 = static_cast<int>((width - w) / 2), y0 = static_cast<int>((height - h) / 2);
    return {x0, y0, x0 + static_cast<int>(w), y0 + static_cast<int>(h)};
}

int channel_difference(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        most = std::max(most, d < 0 ? -d : d);
    }
    return most;
}

int compare_exact(const std::string& moment, const Mask& mask, const Frame& want, const Frame& got) {
    long fixed = 0, fixed_same = 0, same = 0;
    int first_x = -1, first_y = -1;
    for (int y = 0; y < frame_height; ++y) {
        for (int x = 0; x < frame_width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * frame_width + x;
            const bool equal = want[i] == got[i];
            same += equal;
            if (!mask.covers(x, y)) continue;
            ++fixed;
            fixed_same += equal;
            if (!equal && first_x < 0) {
                first_x = x;
                first_y = y;
            }
        }
    }
    const long total = static_cast<long>(frame_width) * frame_height;
    std::printf("%-14s fixed pixels %ld/%ld agree (%.3f%%); whole frame %.3f%% agree", moment.c_str(), fixed_same,
                fixed, 100.0 * static_cast<double>(fixed_same) / static_cast<double>(fixed),
                100.0 * static_cast<double>(same) / static_cast<double>(total));
    if (first_x >= 0) {
        const std::size_t i = static_cast<std::size_t>(first_y) * frame_width + first_x;
        std::printf("; first difference at (%d,%d): %06x headless, %06x on screen", first_x, first_y, want[i], got[i]);
    }
    std::printf("\n");
    return fixed_same == fixed ? 0 : 1;
}

int compare_scaled(const std::string& moment, const Mask& mask, const Frame& want, const Picture& shot) {
    const Rect place = frame_place(shot.width, shot.height);
    const double scale_x = static_cast<double>(frame_width) / (place.x1 - place.x0);
    const double scale_y = static_cast<double>(frame_height) / (place.y1 - place.y0);
    long outside = 0, outside_black = 0, fixed = 0, fixed_same = 0;
    int first_x = -1, first_y = -1;
    std::uint32_t first_want = 0, first_got = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const std::uint32_t got = shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
            if (x < place.x0 || x >= place.x1 || y < place.y0 || y >= place.y1) {
                ++outside;
                outside_black += got == 0;
                continue;
            }
            // The source position of this pixel's centre, and its four
            // neighbours, all of which must be fixed pixels.
            const double sx = std::clamp((x - place.x0 + 0.5) * scale_x - 0.5, 0.0, frame_width - 1.0);
            const double sy = std::clamp((y - place.y0 + 0.5) * scale_y - 0.5, 0.0, frame_height - 1.0);
            const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
            const int x1 = std::min(x0 + 1, frame_width - 1), y1 = std::min(y0 + 1, frame_height - 1);
            if (!mask.covers(x0, y0) || !mask.covers(x1, y0) || !mask.covers(x0, y1) || !mask.covers(x1, y1)) continue;
            const double fx = sx - x0, fy = sy - y0;
            auto at = [&want](int px, int py) { return want[static_cast<std::size_t>(py) * frame_width + px]; };
            std::uint32_t expected = 0;
            for (int shift : {0, 8, 16}) {
                auto c = [shift](std::uint32_t p) { return static_cast<double>((p >> shift) & 0xFF); };
                const double top = c(at(x0, y0)) * (1 - fx) + c(at(x1, y0)) * fx;
                const double bottom = c(at(x0, y1)) * (1 - fx) + c(at(x1, y1)) * fx;
                expected |= static_cast<std::uint32_t>(top * (1 - fy) + bottom * fy + 0.5) << shift;
            }
            ++fixed;
            if (channel_difference(expected, got) <= scaled_tolerance) {
                ++fixed_same;
            } else if (first_x < 0) {
                first_x = x;
                first_y = y;
                first_want = expected;
                first_got = got;
            }
        }
    }
    const double share = fixed > 0 ? static_cast<double>(fixed_same) / static_cast<double>(fixed) : 0.0;
    std::printf(
        "%-14s %dx%d display, frame at (%d,%d) %dx%d: fixed pixels %ld/%ld agree within %d (%.3f%%, need "
        "%.1f%%); outside the frame %ld/%ld black",
        moment.c_str(), shot.width, shot.height, place.x0, place.y0, place.x1 - place.x0, place.y1 - place.y0,
        fixed_same, fixed, scaled_tolerance, 100.0 * share, 100.0 * scaled_share, outside_black, outside);
    if (first_x >= 0) {
        std::printf("; first difference at (%d,%d): %06x scaled headless, %06x on screen", first_x, first_y, first_want,
                    first_got);
    }
    std::printf("\n");
    return fixed > 0 && share >= scaled_share && outside_black == outside ? 0 : 1;
}

int compare(const std::string& moment, const std::string& folder, const std::string& shot_path) {
    int kaisu = 0;
    std::ifstream(folder + "/kaisu") >> kaisu;
    const std::optional<Mask> mask = mask_of(moment, kaisu);
    const std::string reference_moment = moment == "settings_boxes" ? "settings" : moment;
    const std::optional<Frame> want = read_png(folder + "/" + reference_moment + ".png");
    const std::optional<Picture> got = read_picture(shot_path);
    if (!mask || kaisu <= 0 || !want || !got) {
        std::fprintf(stderr, "compare: bad moment, reference or screenshot (%s, %s)\n", moment.c_str(),
                     shot_path.c_str());
        return 2;
    }
    if (got->width == frame_width && got->height == frame_height)
        return compare_exact(moment, *mask, *want, got->pixels);
    return compare_scaled(moment, *mask, *want, *got);
}

int silent_manager() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "silent-manager: no display\n");
        return 2;
    }
    // The root stands in as the manager's check window: it names itself.
    Window root = DefaultRootWindow(display);
    Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&root), 1);
    XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&full_screen), 1);
    XCloseDisplay(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "reference") == 0) {
        std::vector<int> answer;
        for (int i = 4; i < argc; ++i) {
            const std::optional<int> code = answer_key(argv[i]);
            if (!code) {
                std::fprintf(stderr, "reference: %s is no answer key\n", argv[i]);
                return 2;
            }
            answer.push_back(*code);
        }
        return reference(argv[2], argv[3], answer);
    }
    if (argc == 5 && std::strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3], argv[4]);
    if (argc == 2 && std::strcmp(argv[1], "silent-manager") == 0) return silent_manager();
    std::fprintf(stderr,
                 "usage: %s reference <run-folder> <out-folder> [answer key...]\n"
                 "       %s compare <moment> <out-folder> <screenshot.png>\n"
                 "       %s silent-manager\n",
                 argv[0], argv[0], argv[0]);
    return 2;
}
