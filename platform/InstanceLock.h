#pragma once

#include <string>
#include <vector>

namespace orv {

// A named presence marker shared between the copies of the program one user runs: a lock
// file held with flock(). The kernel drops the lock when the process ends, so a copy that
// crashed or was killed never blocks the next start.
//
// The file lives only in a folder that no other user can write to, so nobody else can
// create it first, replace it or hold its lock: the user's runtime folder
// ($XDG_RUNTIME_DIR, else /run/user/UID) when it is usable, else a folder of the user's own
// under the home folder (~/.cache/orvanta), else one under /tmp (/tmp/orvanta-UID). A folder
// counts only when it belongs to the user and no one else may write to it; the lock file is
// opened without following links and must be the user's own regular file.
class InstanceLock {
public:
    enum Result {
        kCreated,        // this copy holds the marker
        kAlreadyExists,  // another copy of this user holds it
        kFailed,         // no folder of the user's own could hold it: no guard at all
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result Create(const std::string& name);
    // The same in the folders given, tried in order; a folder marked `create` is made (mode
    // 0700, with its parent) when missing, the others must exist.
    struct Folder {
        std::string path;
        bool create = false;
    };
    Result Create(const std::string& name, const std::vector<Folder>& folders);
    void Close();
    bool IsHeld() const { return fd_ >= 0; }
    // The lock file held, empty when none.
    const std::string& Path() const { return path_; }

    // The folders tried for this user, in order.
    static std::vector<Folder> DefaultFolders();

    // The lock file `fileName` in `folder` (the folder made first when it is marked `create`),
    // opened for reading and writing and made (mode 0600) when missing, not yet locked: -1
    // when the folder is no private folder of this user's, or the file is a link or no
    // regular file of this user's own. With a `subfolder`, the file is in that folder inside
    // `folder`, made (mode 0700) when missing and held to the same rules. Other locks of this
    // user's runs (NameLock) use it too.
    static int OpenLockFile(const Folder& folder, const std::string& subfolder,
                            const std::string& fileName);

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace orv
