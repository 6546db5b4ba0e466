#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace orv {

namespace {

// The open folder `fd` when only this user can write to it (owned by the user, no write bit
// for group or others), else -1 (and `fd` is closed).
int KeepIfPrivate(int fd) {
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        close(fd);
        return -1;
    }
    return fd;
}

// A folder that only this user can write to. `noFollow`: the folder itself must not be a
// symbolic link.
int OpenPrivateFolder(const std::string& path, bool noFollow) {
    return KeepIfPrivate(
        open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0)));
}

// The same for the folder `name` inside the open folder `dir`, never through a link.
int OpenPrivateFolderAt(int dir, const std::string& name) {
    return KeepIfPrivate(
        openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
}

// The user's home folder from the password database (not from the environment).
std::string HomeFolder() {
    const passwd* pw = getpwuid(geteuid());
    return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : "";
}

}  // namespace

InstanceLock::~InstanceLock() {
    Close();
}

std::vector<InstanceLock::Folder> InstanceLock::DefaultFolders() {
    std::vector<Folder> folders;
    const std::string uid = std::to_string(geteuid());
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        folders.push_back({runtime, false});
    }
    folders.push_back({"/run/user/" + uid, false});
    const std::string home = HomeFolder();
    if (!home.empty()) {
        folders.push_back({home + "/.cache/orvanta", true});
    }
    folders.push_back({"/tmp/orvanta-" + uid, true});
    return folders;
}

InstanceLock::Result InstanceLock::Create(const std::string& name) {
    return Create(name, DefaultFolders());
}

int InstanceLock::OpenLockFile(const Folder& folder, const std::string& subfolder,
                               const std::string& fileName) {
    if (folder.create) {
        // They may exist; what counts is checked below.
        mkdir(folder.path.substr(0, folder.path.rfind('/')).c_str(), 0700);
        mkdir(folder.path.c_str(), 0700);
    }
    // A folder this program makes must not be a link someone put in its place.
    int dir = OpenPrivateFolder(folder.path, folder.create);
    if (dir >= 0 && !subfolder.empty()) {
        mkdirat(dir, subfolder.c_str(), 0700);  // it may exist; what counts is checked below
        const int sub = OpenPrivateFolderAt(dir, subfolder);
        close(dir);
        dir = sub;
    }
    if (dir < 0) {
        return -1;
    }
    const int fd = openat(dir, fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    close(dir);
    if (fd < 0) {
        return -1;  // read-only or full file system, ...
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

InstanceLock::Result InstanceLock::Create(const std::string& name,
                                          const std::vector<Folder>& folders) {
    Close();
    for (const Folder& folder : folders) {
        const int fd = OpenLockFile(folder, std::string(), name + ".lock");
        if (fd < 0) {
            continue;  // try the next folder
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            if (error == EWOULDBLOCK) {
                return kAlreadyExists;
            }
            continue;
        }
        fd_ = fd;
        path_ = folder.path + "/" + name + ".lock";
        return kCreated;
    }
    return kFailed;
}

void InstanceLock::Close() {
    if (fd_ >= 0) {
        close(fd_);  // closing the descriptor releases the lock
        fd_ = -1;
    }
    path_.clear();
}

}  // namespace orv
