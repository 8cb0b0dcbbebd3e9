// One running copy of the program: an exclusive, non-blocking flock on a
// lock file. The OS drops the lock when the holder exits or crashes, so a
// stale file never blocks a later start.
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

    // Takes the lock on the file at path (created when missing). Returns 0,
    // or -1 with a message when another holder has it or the file cannot be
    // opened.
    int acquire(const std::string& path, std::string& message);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The program's lock file: kelmora.lock in the per-user runtime directory
// of the session ($XDG_RUNTIME_DIR), else /tmp/kelmora-<uid>.lock, named per
// user so that users of one machine do not block each other.
std::string default_lock_path();

}  // namespace kit
