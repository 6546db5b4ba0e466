#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/InstanceLock.h"

namespace orv {

// A lock on one thing among all the runs of one user (the window, any number of orvanta-cli
// runs, each of their threads): the download or delete of one stored name on one printer, so
// that two runs never send two files under one name to one printer at once. The thing is
// named by a key of any bytes; the lock file is named by a hash of the key (any queue or file
// name is safe in it) and lives in the folder "orvanta-names" of the private folder the
// single-instance lock uses (see InstanceLock), held with flock(). Each NameLock opens the
// file on a descriptor of its own, so two locks in one process exclude each other as two
// processes do; the kernel drops a lock when its holder ends, however it ends. The files are
// left in place (removing one while another run waits on it would let a third take a new
// file): one small file per key.
class NameLock {
public:
    enum Result {
        kTaken,     // this object holds the lock
        kBusy,      // another holder kept it for the whole wait, or the wait was given up
        kNoFolder,  // no private folder could hold the file: nothing is held, no guard
    };
    // Pauses up to `milliseconds` between two tries; false gives the wait up.
    using Pause = std::function<bool(int milliseconds)>;

    NameLock() = default;
    ~NameLock();
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

    // Takes the lock of `key`, trying again every few milliseconds until it is free or
    // `wait` has passed (0: one try). `pause` waits between tries (by default a sleep).
    Result Take(const std::string& key, std::chrono::milliseconds wait, const Pause& pause = {});
    // The same in the folders given, tried in order (tests).
    Result Take(const std::string& key, std::chrono::milliseconds wait, const Pause& pause,
                const std::vector<InstanceLock::Folder>& folders);
    void Release();
    bool IsHeld() const { return fd_ >= 0; }
    // The lock file held, empty when none.
    const std::string& Path() const { return path_; }

    // The name of the lock file of `key`: its SHA-256 in hexadecimal, then ".lock".
    static std::string FileName(const std::string& key);
    // The folder inside the private folder that holds the lock files.
    static constexpr const char* kSubfolder = "orvanta-names";

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace orv
