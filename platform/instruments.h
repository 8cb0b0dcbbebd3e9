// The platform layer's instruments: failing allocations, counted blocks,
// recorders of plain opens, of the error log and of problem lines, and a
// chosen current directory. Built into the layer for the tests, benchmarks
// and fuzzers that drive it; the program never calls them.
//
// Contract: every instrument is process-wide and thread-safe. Each test case
// runs in its own process, so an instrument left set does not reach another
// case; the recorders still undo themselves when they go out of scope.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform::test {

// ---- Memory --------------------------------------------------------------

// The n-th KitAlloc from now (1 = the next one) returns null; the others
// succeed. 0 cancels a failure still pending. Only one failure is pending at
// a time: a new call replaces the old one.
void fail_nth_allocation(std::size_t n);

// KitAlloc calls made since the process started (failed ones included).
std::size_t allocation_calls();

// Blocks from KitAlloc not yet released with KitFree.
std::size_t live_allocations();

// ---- Recorders -----------------------------------------------------------

// What a recorder records: each kind has one recorder at a time.
enum class Recorded { plain_opens, error_log, problems };

// Records every item handed to the code that records (through active()) while
// it lives, and undoes itself when it goes out of scope. Item is the type
// kept; kind tells the recorders of one item type apart.
template <class Item, Recorded kind>
class Recorder {
public:
    Recorder() { current().store(this); }
    ~Recorder() {
        Recorder* self = this;
        current().compare_exchange_strong(self, nullptr);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    std::vector<Item> lines() const {
        std::lock_guard lock(mutex_);
        return items_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        items_.clear();
    }

    // For the code that records: the recorder alive, or null.
    static Recorder* active() { return current().load(); }
    void add(Item item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }

private:
    static std::atomic<Recorder*>& current() {
        static std::atomic<Recorder*> recorder{nullptr};
        return recorder;
    }

    mutable std::mutex mutex_;
    std::vector<Item> items_;
};

// The path of every ReadOnlyFileAccessOpen call (as the caller gave it,
// whether it opened or not).
class PlainOpenRecorder : public Recorder<std::u16string, Recorded::plain_opens> {
public:
    std::vector<std::u16string> paths() const { return lines(); }
};

// Every text handed to ErrorLogAddUTF16LE, whether the log is on or off.
using ErrorLogRecorder = Recorder<std::u16string, Recorded::error_log>;

// Every line given to report_problem (without the "kelmora: " prefix).
using ProblemRecorder = Recorder<std::string, Recorded::problems>;

// ---- Current directory ---------------------------------------------------

// From now on _WGETCWD reports directory (e.g. u"D:\\Work\\App") instead of
// the process's own, until it is called again; null goes back to the
// process's directory. _WCHDIR still changes the process's directory only.
void set_reported_current_directory(const char16_t* directory);

// set_reported_current_directory for a scope: the process's directory is
// reported again when it ends, so a later test in the same process does not
// inherit it.
class ReportedCurrentDirectory {
public:
    explicit ReportedCurrentDirectory(const char16_t* directory) { set_reported_current_directory(directory); }
    ~ReportedCurrentDirectory() { set_reported_current_directory(nullptr); }
    ReportedCurrentDirectory(const ReportedCurrentDirectory&) = delete;
    ReportedCurrentDirectory& operator=(const ReportedCurrentDirectory&) = delete;
};

}  // namespace platform::test
