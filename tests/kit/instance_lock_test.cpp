// What Kit_Init does with the single-instance lock in the places a session
// may give it: it refuses to start only when another copy holds the lock
// (or the lock file is another user's, who may hold it); where no lock can
// be made it says why in one line and starts. Each start runs in a child
// process of its own, with the session's environment (and, as root, the
// user) that the case names, and the program's own lock path.
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/api/headless.h"
#include "kit/api/kit.h"
#include "kit/instance_lock.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A uid with no entry in the password database: a user the machine does
// not know. Planted files belong to it too (another user than ours).
constexpr uid_t stranger = 54322;

enum class User { ours, stranger };
enum class Start { runs, refused };
enum class Needs { anyone, root };  // root: to run as the stranger or chown
enum class Holder { none, another_copy };
// full: the case's folder is a file system of its own with no free inode,
// in a mount namespace of the child's own (where the kernel allows one).
enum class Disk { as_it_is, full };

// What a start in a child process did: whether Kit_Init succeeded, and the
// "kelmora: " lines it wrote on stderr; or why the child could not set the
// case up (the case is then skipped).
struct Outcome {
    Start start = Start::refused;
    std::vector<std::string> lines;
    std::string not_set_up;
};

// One session: what is planted in the case's folder, its XDG_RUNTIME_DIR,
// XDG_CACHE_HOME and HOME ("@" stands for the case's folder; null: unset),
// the user it runs as, and what Kit_Init must do. Every part of line must
// appear in the one stderr line; no line at all when line is empty.
// lock_file, when set, exists afterwards; held there by another copy while
// the program starts when holder says so. absent, when set, does not exist
// afterwards.
struct Case {
    const char* name;
    Needs needs = Needs::anyone;
    User user = User::ours;
    void (*plant)(const fs::path& folder) = nullptr;
    Disk disk = Disk::as_it_is;
    const char* runtime = nullptr;
    const char* cache = nullptr;
    const char* home = nullptr;
    Holder holder = Holder::none;
    Start start = Start::runs;
    std::vector<std::string> line = {};
    const char* lock_file = nullptr;
    const char* absent = nullptr;
};

std::string in_folder(const std::string& value, const fs::path& folder) {
    std::string text = value;
    const std::size_t at = text.find('@');
    return at == std::string::npos ? text : text.replace(at, 1, folder.string());
}

void set_or_unset(const char* name, const char* value, const fs::path& folder) {
    if (value == nullptr) {
        ::unsetenv(name);
    } else {
        ::setenv(name, in_folder(value, folder).c_str(), 1);
    }
}

// In the child: becomes the stranger, with no groups; false on failure.
bool become_stranger() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(stranger, stranger, stranger) == 0 &&
           ::setresuid(stranger, stranger, stranger) == 0;
}

// In the child: mounts over folder a file system whose only inode is its
// root, seen by this process alone; false when the kernel refuses.
bool fill_inodes(const fs::path& folder) {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("kelmora_full", folder.c_str(), "tmpfs", 0, "nr_inodes=1,size=64k") == 0;
}

// The child's exit statuses besides Kit_Init's.
constexpr int could_not_become_stranger = 2;
constexpr int could_not_fill_inodes = 3;

Outcome start_in_child(const Case& c, const fs::path& folder) {
    int err[2];
    if (::pipe(err) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(err[0]);
        ::close(err[1]);
        ADD_FAILURE() << "cannot fork";
        return {};
    }
    if (child == 0) {
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        ::close(err[1]);
        set_or_unset("XDG_RUNTIME_DIR", c.runtime, folder);
        set_or_unset("XDG_CACHE_HOME", c.cache, folder);
        set_or_unset("HOME", c.home, folder);
        if (c.disk == Disk::full && !fill_inodes(folder)) ::_exit(could_not_fill_inodes);
        if (c.user == User::stranger && !become_stranger()) ::_exit(could_not_become_stranger);
        kit::headless::Options options;
        options.instance_lock = true;  // on the program's own path
        kit::headless::use(options);
        const int result = Kit_Init();
        if (result == 0) Kit_End();
        ::_exit(result == 0 ? 0 : 1);
    }
    ::close(err[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    ::close(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "the child ended by a signal: " << text;
    Outcome outcome;
    if (WIFEXITED(status) && WEXITSTATUS(status) == could_not_become_stranger) {
        outcome.not_set_up = "cannot become uid " + std::to_string(stranger);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == could_not_fill_inodes) {
        outcome.not_set_up = "cannot mount a file system of its own (no CAP_SYS_ADMIN here)";
    }
    outcome.start = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Start::runs : Start::refused;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (line.rfind("kelmora: ", 0) == 0) outcome.lines.push_back(line);
    }
    return outcome;
}

// Runs c and checks what it did: empty, or why it could not be set up.
std::string expect_case(const Case& c) {
    SCOPED_TRACE(c.name);
    support::TempFolder temp;
    const fs::path& folder = temp.path();
    // The stranger must reach the case's folder to be judged by what is in it.
    EXPECT_EQ(::chmod(folder.c_str(), 0755), 0);
    if (c.plant != nullptr) c.plant(folder);
    kit::InstanceLock other_copy;
    std::string message;
    if (c.holder == Holder::another_copy &&
        other_copy.acquire(in_folder(c.lock_file, folder), message) != kit::LockOutcome::held) {
        ADD_FAILURE() << "the other copy cannot take the lock: " << message;
        return {};
    }
    const Outcome outcome = start_in_child(c, folder);
    if (!outcome.not_set_up.empty()) return outcome.not_set_up;
    EXPECT_EQ(outcome.start, c.start);
    if (c.line.empty()) {
        EXPECT_TRUE(outcome.lines.empty()) << outcome.lines.front();
    } else {
        EXPECT_EQ(outcome.lines.size(), 1u) << (outcome.lines.empty() ? "no line" : outcome.lines.back());
        if (outcome.lines.empty()) return {};
        for (const std::string& part : c.line) {
            EXPECT_THAT(outcome.lines[0], ::testing::HasSubstr(in_folder(part, folder)));
        }
    }
    if (c.lock_file != nullptr) {
        EXPECT_TRUE(fs::is_regular_file(in_folder(c.lock_file, folder))) << c.lock_file;
    }
    if (c.absent != nullptr) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(in_folder(c.absent, folder)))) << c.absent;
    }
    return {};
}

void make_folder(const fs::path& path, mode_t mode) {
    fs::create_directories(path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

void make_file(const fs::path& path) { std::ofstream{path}; }

void hand_to_stranger(const fs::path& path) { ASSERT_EQ(::chown(path.c_str(), stranger, stranger), 0); }

const char* const without_lock = "; running without a lock";

TEST(InstanceLockAtStart, RefusesOnlyWhenTheLockMayBeHeldElseWarnsOnceAndRuns) {
    const Case cases[] = {
        // A path under a regular file: refused even to root.
        {.name = "home a regular file, no runtime folder",
         .plant = [](const fs::path& f) { make_file(f / "home"); },
         .home = "@/home",
         .line = {"cannot make the lock folder @/home/.cache: Not a directory", without_lock}},
        {.name = "cache folder under a regular file",
         .plant = [](const fs::path& f) { make_file(f / "cache"); },
         .cache = "@/cache",
         .line = {"cannot make the lock folder @/cache/kelmora: Not a directory", without_lock}},
        {.name = "read-only home, no runtime folder",
         .needs = Needs::root,
         .user = User::stranger,
         .plant =
             [](const fs::path& f) {
                 make_folder(f / "home", 0555);
                 hand_to_stranger(f / "home");
             },
         .home = "@/home",
         .line = {"cannot make the lock folder @/home/.cache: Permission denied", without_lock}},
        // Whoever owns a home, no folder of another user's is made in it:
        // root run with a user's HOME (sudo -E) would leave root's folders
        // there, which that user's own programs then cannot write.
        {.name = "home another user's, as root with that user's HOME and no runtime folder",
         .needs = Needs::root,
         .plant =
             [](const fs::path& f) {
                 make_folder(f / "home", 0755);
                 hand_to_stranger(f / "home");
             },
         .home = "@/home",
         .line = {"no lock folder is made in @/home, which belongs to uid 54322, not to the running user (uid 0)",
                  without_lock},
         .absent = "@/home/.cache"},
        {.name = "home another user's with its cache folder, as root",
         .needs = Needs::root,
         .plant =
             [](const fs::path& f) {
                 make_folder(f / "home/.cache", 0700);
                 hand_to_stranger(f / "home");
                 hand_to_stranger(f / "home/.cache");
             },
         .home = "@/home",
         .line = {"no lock folder is made in @/home/.cache, which belongs to uid 54322", without_lock},
         .absent = "@/home/.cache/kelmora"},
        {.name = "home a folder of root's",
         .needs = Needs::root,
         .user = User::stranger,
         .plant = [](const fs::path& f) { make_folder(f / "home", 0777); },
         .home = "@/home",
         .line = {"no lock folder is made in @/home, which belongs to uid 0", without_lock},
         .absent = "@/home/.cache"},
        {.name = "home the root folder",
         .needs = Needs::root,
         .user = User::stranger,
         .home = "/",
         .line = {"no lock folder is made in /, which belongs to uid 0", without_lock}},
        {.name = "no free inode",
         .needs = Needs::root,
         .disk = Disk::full,
         .home = "@",
         .line = {"cannot make the lock folder @/.cache: No space left on device", without_lock}},
        {.name = "a user the machine does not know, without HOME",
         .needs = Needs::root,
         .user = User::stranger,
         .line = {"no folder of the user's own is known", without_lock}},
        {.name = "lock folder of another user",
         .needs = Needs::root,
         .plant =
             [](const fs::path& f) {
                 make_folder(f / "cache/kelmora", 0700);
                 hand_to_stranger(f / "cache/kelmora");
             },
         .cache = "@/cache",
         .line = {"the lock folder @/cache/kelmora is not ours alone", without_lock}},
        {.name = "runtime folder a link to a private folder: the lock goes there",
         .plant =
             [](const fs::path& f) {
                 make_folder(f / "private", 0700);
                 fs::create_directory_symlink(f / "private", f / "runtime");
             },
         .runtime = "@/runtime",
         .home = "@/home",
         .lock_file = "@/private/kelmora.lock"},
        {.name = "runtime folder a link to a folder others can write: the cache serves",
         .plant =
             [](const fs::path& f) {
                 make_folder(f / "open", 0777);
                 fs::create_directory_symlink(f / "open", f / "runtime");
             },
         .runtime = "@/runtime",
         .home = "@/home",
         .lock_file = "@/home/.cache/kelmora/kelmora.lock"},
        // A copy started without the runtime folder (an ssh or su session)
        // holds the cache folder's lock; this one, with a runtime folder,
        // meets it there.
        {.name = "another copy holds the cache's lock, this one has a runtime folder",
         .plant =
             [](const fs::path& f) {
                 make_folder(f / "runtime", 0700);
                 make_folder(f / "home/.cache/kelmora", 0700);
             },
         .runtime = "@/runtime",
         .home = "@/home",
         .holder = Holder::another_copy,
         .start = Start::refused,
         .line = {"another copy of the program is already running (@/home/.cache/kelmora/kelmora.lock)"},
         .lock_file = "@/home/.cache/kelmora/kelmora.lock"},
        {.name = "another copy holds the runtime folder's lock",
         .plant =
             [](const fs::path& f) {
                 make_folder(f / "runtime", 0700);
                 make_folder(f / "home/.cache/kelmora", 0700);
             },
         .runtime = "@/runtime",
         .home = "@/home",
         .holder = Holder::another_copy,
         .start = Start::refused,
         .line = {"another copy of the program is already running (@/runtime/kelmora.lock)"},
         .lock_file = "@/runtime/kelmora.lock"},
        // The cache folder only joins copies of other sessions: without it
        // the runtime folder's lock serves, without a word.
        {.name = "runtime folder, home a regular file",
         .plant =
             [](const fs::path& f) {
                 make_folder(f / "runtime", 0700);
                 make_file(f / "home");
             },
         .runtime = "@/runtime",
         .home = "@/home",
         .lock_file = "@/runtime/kelmora.lock"},
        {.name = "cache folder named with a doubled slash",
         .cache = "@//cache",
         .lock_file = "@/cache/kelmora/kelmora.lock"},
        {.name = "another copy holds the lock",
         .plant = [](const fs::path& f) { make_folder(f / "cache/kelmora", 0700); },
         .cache = "@/cache",
         .holder = Holder::another_copy,
         .start = Start::refused,
         .line = {"another copy of the program is already running (@/cache/kelmora/kelmora.lock)"},
         .lock_file = "@/cache/kelmora/kelmora.lock"},
        // It may hold the lock: whether another copy runs cannot be told.
        {.name = "lock file of another user",
         .needs = Needs::root,
         .plant =
             [](const fs::path& f) {
                 make_folder(f / "cache/kelmora", 0700);
                 make_file(f / "cache/kelmora/kelmora.lock");
                 hand_to_stranger(f / "cache/kelmora/kelmora.lock");
             },
         .cache = "@/cache",
         .start = Start::refused,
         .line = {"the lock file @/cache/kelmora/kelmora.lock is not ours"}},
        {.name = "lock file of another user that only its owner may open",
         .needs = Needs::root,
         .user = User::stranger,
         .plant =
             [](const fs::path& f) {
                 make_folder(f / "cache/kelmora", 0700);
                 hand_to_stranger(f / "cache");
                 hand_to_stranger(f / "cache/kelmora");
                 make_file(f / "cache/kelmora/kelmora.lock");
                 ASSERT_EQ(::chmod((f / "cache/kelmora/kelmora.lock").c_str(), 0600), 0);
             },
         .cache = "@/cache",
         .start = Start::refused,
         .line = {"the lock file @/cache/kelmora/kelmora.lock is not ours"}},
    };
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::getpwuid(stranger), nullptr) << "uid " << stranger << " is known here";
    }
    std::string skipped;
    for (const Case& c : cases) {
        const std::string why =
            c.needs == Needs::root && !root ? "needs root (another uid, chown, mount)" : expect_case(c);
        if (!why.empty()) skipped += std::string("\n  ") + c.name + ": " + why;
    }
    if (!skipped.empty()) GTEST_SKIP() << "cases skipped:" << skipped;
}

}  // namespace
