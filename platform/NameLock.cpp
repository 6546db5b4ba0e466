/*
 * Locks one key exclusively across all of this user's runs and threads. Take hashes the key into a
 * file name, asks InstanceLock::OpenLockFile for that file in each candidate folder in turn, and
 * polls a non-blocking flock until it succeeds or the deadline passes. Release, called by the
 * destructor and at the start of every Take, closes the descriptor, and closing it drops the lock.
 * fd_ and path_ are set together on success and cleared together.
 */
#include "platform/NameLock.h"

#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <thread>

namespace orv {
namespace {

// How often a lock held by another run is tried again.
constexpr int kRetryMs = 20;

}  // namespace

NameLock::~NameLock() {
    Release();
}

// Hashing gives every key a fixed 64-hex-digit name, whatever bytes the key holds, including
// slashes or NUL.
std::string NameLock::FileName(const std::string& key) {
    const QByteArray hash = QCryptographicHash::hash(
        QByteArray(key.data(), static_cast<qsizetype>(key.size())), QCryptographicHash::Sha256);
    return hash.toHex().toStdString() + ".lock";
}

NameLock::Result NameLock::Take(const std::string& key, std::chrono::milliseconds wait,
                                const Pause& pause) {
    return Take(key, wait, pause, InstanceLock::DefaultFolders());
}

NameLock::Result NameLock::Take(const std::string& key, std::chrono::milliseconds wait,
                                const Pause& pause,
                                const std::vector<InstanceLock::Folder>& folders) {
    using Clock = std::chrono::steady_clock;
    // Releasing first means a second Take on one object never keeps the earlier descriptor or
    // holds two locks at once.
    Release();
    // One deadline covers every folder, so a folder whose file system lacks locks does not restart
    // the wait.
    const Clock::time_point deadline = Clock::now() + wait;
    const std::string fileName = FileName(key);
    for (const InstanceLock::Folder& folder : folders) {
        const int fd = InstanceLock::OpenLockFile(folder, kSubfolder, fileName);
        if (fd < 0) {
            continue;  // no private folder here: try the next
        }
        for (;;) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                fd_ = fd;
                path_ = folder.path + "/" + kSubfolder + "/" + fileName;
                return kTaken;
            }
            // Any error other than EWOULDBLOCK means this folder cannot lock at all. Only
            // EWOULDBLOCK means another holder has the lock.
            if (errno != EWOULDBLOCK) {
                break;  // a file system without locks: try the next folder
            }
            const Clock::time_point now = Clock::now();
            if (now >= deadline) {
                // A holder in this folder gives kBusy, not the next folder: a lock file in another
                // folder would not exclude that holder.
                close(fd);
                return kBusy;
            }
            // ceil rounds the time left up to whole milliseconds, so a pause never ends just short
            // of the deadline. With 7.2 ms left the pause is 8 ms; with 50 ms left it is capped at
            // kRetryMs, 20.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            const int ms = static_cast<int>(std::min<long long>(left.count(), kRetryMs));
            if (pause) {
                if (!pause(ms)) {
                    close(fd);
                    return kBusy;
                }
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            }
        }
        close(fd);
    }
    return kNoFolder;
}

void NameLock::Release() {
    if (fd_ >= 0) {
        close(fd_);  // closing the descriptor releases the lock
        fd_ = -1;
    }
    path_.clear();
}

}  // namespace orv
