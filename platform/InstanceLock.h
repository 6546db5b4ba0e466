#pragma once

#include <string>

namespace orv {

// A named presence marker shared between processes: a lock file held with flock(). The
// kernel drops the lock when the process ends, so a copy that crashed or was killed never
// blocks the next start.
class InstanceLock {
public:
    enum Result { kCreated, kAlreadyExists, kFailed };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result Create(const std::string& name);
    void Close();
    bool IsHeld() const { return fd_ >= 0; }

    // The lock file for a name: in $XDG_RUNTIME_DIR, else in /tmp with the user id in the
    // file name.
    static std::string PathFor(const std::string& name);

private:
    int fd_ = -1;
};

}  // namespace orv
