// One running copy of the program: an exclusive, non-blocking flock on a
// lock file. The OS drops the lock when the holder exits or crashes, so a
// stale file never blocks a later start.
//
// The lock file lives only in a folder that no other user can write: one
// owned by the effective user and writable by no one else. Elsewhere another
// user could create the file first and hold it, and so keep the program
// from ever starting. A folder given through a symbolic link is judged by
// the folder it leads to, when it is chosen and when it is opened.
//
// Copies of one user started in different sessions must meet: one started
// where the session names a runtime folder locks there and in the cache
// folder too, where a copy started without one (an ssh or su session) locks.
// No folder is made inside a folder of another user: root run with another
// user's HOME (sudo -E) would leave folders of root's in that user's home.
//
// What a failure means for the program: another copy holding the lock, or a
// lock file of another user (who may hold it: whether another copy runs
// cannot be told), keeps it from starting; any other failure (no folder of
// the user's own, a folder that cannot be made or is not ours alone, a file
// that cannot be made or locked) only means it runs without a lock. Every
// failure comes with a message that names the file or folder and the cause.
//
// Threads: the main thread. Failure: a return value and a message.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/descriptor.h"

namespace kit {

enum class LockOutcome {
    held,         // the lock is ours until release
    refused,      // another copy holds it, or the lock file is another user's
    unavailable,  // no lock can be made here; no copy is known to hold one
};

struct LockPath;

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock on the file at path (created 0600 when missing). The
    // folder holding it must be ours and writable by no one else; the file
    // must be a regular file of ours (never followed when a symbolic link).
    // Missing folders are not made here. Returns held; else refused or
    // unavailable (see above) with a message naming the file or folder and
    // the cause (the failing call's error where there is one).
    LockOutcome acquire(const std::string& path, std::string& message);

    // Takes the lock on place.path and on place.also, each as above: held
    // when at least one is held and neither is refused; refused (holding
    // nothing) when either is, with that one's message; else unavailable
    // with the first message.
    LockOutcome acquire(const LockPath& place, std::string& message);

    void release();
    bool held() const { return !fds_.empty(); }

private:
    // acquire on one file, added to what is held.
    LockOutcome take(const std::string& path, std::string& message);

    std::vector<platform::Descriptor> fds_;
};

// Where the lock may go, as the session's environment names it.
struct LockPlaces {
    std::string runtime_dir;  // the session's per-user runtime folder, if any
    std::string cache_home;   // the user's cache folder, if named
    std::string home;         // the user's home folder
};

// The places named by XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME (the password
// database's home when HOME is unset). The only place where the kit reads
// the environment for its lock; Kit_Init reaches it through the backend.
LockPlaces lock_places_from_environment();

// Where the lock file goes.
struct LockPath {
    std::string path;  // empty: no lock is taken
    // When path is in the runtime folder: the cache folder's lock file,
    // which a copy started without that runtime folder takes; empty when
    // the cache folder cannot serve.
    std::string also = {};
};

// kelmora.lock in the runtime folder when that is an absolute path to a
// folder of ours that no one else can write, with the cache folder's lock
// file as also; else kelmora/kelmora.lock in the cache folder (cache_home
// when absolute, else home/.cache). The cache folder's missing folders are
// made here with mode 0700, each only inside a folder that the running
// user owns. nullopt, with why, when there is no runtime folder and no
// cache folder is known or a folder is not made (why then names that folder
// and mkdir's error, or the folder of another user that would have held
// it). Whether an existing cache folder is ours is checked by acquire,
// which names it.
std::optional<LockPath> lock_path_in(const LockPlaces& places, std::string& why);

// lock_path_in(lock_places_from_environment(), why): per user, so that users
// of one machine do not block each other.
std::optional<LockPath> default_lock_path(std::string& why);

}  // namespace kit
