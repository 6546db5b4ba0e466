#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace orv {

InstanceLock::~InstanceLock() {
    Close();
}

std::string InstanceLock::PathFor(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        return std::string(runtime) + "/" + name + ".lock";
    }
    return "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
}

InstanceLock::Result InstanceLock::Create(const std::string& name) {
    Close();
    int fd = open(PathFor(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return kFailed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? kAlreadyExists : kFailed;
    }
    fd_ = fd;
    return kCreated;
}

void InstanceLock::Close() {
    if (fd_ >= 0) {
        close(fd_);  // closing the descriptor releases the lock
        fd_ = -1;
    }
}

}  // namespace orv
