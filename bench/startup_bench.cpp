// Start-up of the drill on the headless kit: from WinMain's Kit_Init to the
// present that first shows a title frame, with the stage folder's resources
// read from its archives (se.dat, image.dat) or from its loose folders (se/,
// image/). The figure to watch: under 150 ms from archives.
//
// Every start runs in a child process of its own and in a fresh copy of the
// resources (made outside the timed span), so each start is the first of its
// process, walks the path and opens its archives anew, as a user's start
// does. The copies are warm in the page cache: this measures the program's
// own work, not the disk. The headless kit opens no window, so a real
// window's set-up is not in the figure.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include "archive/dir.h"
#include "bench/drill_bench_support.h"
#include "kit/api/headless.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace hl = kit::headless;
using Clock = std::chrono::steady_clock;

enum class Source { archives, loose };

using Names = std::array<const char*, 2>;
constexpr Names archive_names = {"se.dat", "image.dat"};
constexpr Names folder_names = {"se", "image"};

// A temporary folder holding one kind of the stage folder's resources and
// its settings file; removed at the end of the scope.
class RunFolder {
public:
    explicit RunFolder(Source source) {
        const fs::path stage = KELMORA_STAGE_DIR;
        std::error_code error;
        const bool from_archives = source == Source::archives;
        for (const char* name : from_archives ? archive_names : folder_names) {
            fs::copy(stage / name, path() / name, fs::copy_options::recursive, error);
            ok_ = ok_ && !error;
        }
        fs::copy_file(stage / "設定.ini", path() / "設定.ini", error);
        ok_ = ok_ && !error;
    }
    bool ok() const { return ok_; }
    const fs::path& path() const { return folder_.path(); }

private:
    const support::TempFolder folder_;
    bool ok_ = true;
};

// One start of the drill in `folder`: the time to the first title frame
// shown, or nothing when the drill never showed one.
std::optional<double> start_once(const fs::path& folder) {
    std::error_code entering;
    const support::InFolder in_folder(folder, entering);
    if (entering) return std::nullopt;
    std::optional<Clock::time_point> shown;
    hl::Options options;
    options.rand_seed = 1;
    options.max_presents = 1000;
    // The title sets gamemode 2 before its first pass and adds 1 to flame at
    // the end of each paced pass: the present that finds flame 1 shows the
    // title's frame 0.
    options.on_present = [&shown](int) {
        if (!shown && gamemode == 2 && flame == 1) {
            shown = Clock::now();
            hl::request_close();
        }
    };
    hl::use(options);
    drill_bench::fresh_globals();
    const auto start = Clock::now();
    const int result = WinMain(nullptr, nullptr, nullptr, 0);
    ARC_DIR_CloseWaitArchive();
    // A start that missed a resource would be quick and wrong.
    if (result != 0 || !shown || !drill_bench::all_loaded()) return std::nullopt;
    return std::chrono::duration<double>(*shown - start).count();
}

// One start in a child process of its own: a user's start is the first of its
// process, and a later start in the same process runs on memory that the
// earlier ones already faulted in, several times faster. The child inherits
// the benchmark's memory copy-on-write, so its writes still fault pages in.
std::optional<double> start_in_child(const fs::path& folder) {
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == -1) {
        close(channel[0]);
        close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(channel[0]);
        const std::optional<double> seconds = start_once(folder);
        const double value = seconds ? *seconds : -1.0;
        const bool sent = write(channel[1], &value, sizeof value) == static_cast<ssize_t>(sizeof value);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    double value = -1.0;
    const bool received = read(channel[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!received || value < 0.0) return std::nullopt;
    return value;
}

void BM_StartupToTitle(benchmark::State& state, Source source) {
    for (auto _ : state) {
        RunFolder folder(source);
        if (!folder.ok()) {
            state.SkipWithError("cannot copy the stage folder's resources: build the `resources` target");
            return;
        }
        const std::optional<double> seconds = start_in_child(folder.path());
        if (!seconds) {
            state.SkipWithError("the drill showed no title frame, or missed a resource");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

BENCHMARK_CAPTURE(BM_StartupToTitle, archives, Source::archives)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartupToTitle, loose, Source::loose)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
