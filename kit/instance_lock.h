// One running copy of the program: an exclusive, non-blocking flock on a
// lock file. The OS drops the lock when the holder exits or crashes, so a
// stale file never blocks a later start.
//
// The lock file lives only in a folder that no other user can write: one
// owned by the effective user and writable by no one else. Elsewhere another
// user could create the file first and hold it, and so keep the program
// from ever starting. A lock folder or file that is not ours is refused with
// a message that names it.
//
// Threads: the main thread. Failure: a return value and a message.
#pragma once

#include <string>

namespace kit {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock on the file at path (created 0600 when missing). The
    // folder holding it must be ours and writable by no one else; the file
    // must be a regular file of ours (never followed when a symbolic link).
    // Returns 0, or -1 with a message naming the file or folder when another
    // holder has the lock, either is not ours, or the file cannot be opened.
    int acquire(const std::string& path, std::string& message);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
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

// The lock file's path: kelmora.lock in the runtime folder when that is an
// absolute path to a folder of ours that no one else can write; else
// kelmora/kelmora.lock in the cache folder (cache_home when absolute, else
// home/.cache), whose missing folders are made here with mode 0700. Whether
// an existing cache folder is ours is checked by acquire, which names it.
std::string lock_path_in(const LockPlaces& places);

// lock_path_in(lock_places_from_environment()): per user, so that users of
// one machine do not block each other.
std::string default_lock_path();

}  // namespace kit
