// Test hooks of the platform layer: failing allocations, counted blocks, a
// recorder of plain opens and of the error log, and a chosen current
// directory. For tests only; the program never calls them.
//
// Contract: every hook is process-wide and thread-safe. Each test case runs
// in its own process, so a hook left set does not reach another case; the
// recorders still undo themselves when they go out of scope.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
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

// ---- Plain opens ---------------------------------------------------------

// Records the path of every ReadOnlyFileAccessOpen call (as the caller gave
// it, whether it opened or not) while it lives. One recorder at a time.
class PlainOpenRecorder {
public:
    PlainOpenRecorder();
    ~PlainOpenRecorder();
    PlainOpenRecorder(const PlainOpenRecorder&) = delete;
    PlainOpenRecorder& operator=(const PlainOpenRecorder&) = delete;

    std::vector<std::u16string> paths() const;
    void clear();

    // Called by the plain open.
    void add(const char16_t* path);

private:
    mutable std::mutex mutex_;
    std::vector<std::u16string> paths_;
};

// ---- Error log -----------------------------------------------------------

// Records every text handed to ErrorLogAddUTF16LE while it lives, whether
// the log is on or off. One recorder at a time.
class ErrorLogRecorder {
public:
    ErrorLogRecorder();
    ~ErrorLogRecorder();
    ErrorLogRecorder(const ErrorLogRecorder&) = delete;
    ErrorLogRecorder& operator=(const ErrorLogRecorder&) = delete;

    std::vector<std::u16string> lines() const;

    // Called by the log.
    void add(const char16_t* text);

private:
    mutable std::mutex mutex_;
    std::vector<std::u16string> lines_;
};

// Records every line given to report_problem while it lives (without the
// "kelmora: " prefix). One recorder at a time.
class ProblemRecorder {
public:
    ProblemRecorder();
    ~ProblemRecorder();
    ProblemRecorder(const ProblemRecorder&) = delete;
    ProblemRecorder& operator=(const ProblemRecorder&) = delete;

    std::vector<std::string> lines() const;

    // Called by report_problem.
    void add(std::string_view line);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// ---- Current directory ---------------------------------------------------

// From now on _WGETCWD reports directory (e.g. u"D:\\Work\\App") instead of
// the process's own, until it is called again; null goes back to the
// process's directory. _WCHDIR still changes the process's directory only.
void set_reported_current_directory(const char16_t* directory);

}  // namespace platform::test
