#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orv {

RegularFile::~RegularFile() {
    Close();
}

bool RegularFile::Open(const std::string& path) {
    Close();
    error_ = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A socket file cannot be opened at all: it is no file either.
        error_ = errno == ENXIO ? kErrorNotRegularFile : errno;
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error_ = errno;
        close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = kErrorNotRegularFile;
        close(fd);
        return false;
    }
    // A regular file never blocks; the flag only stays off so reads behave as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    size_ = st.st_size;
    modified_ = st.st_mtim;
    changed_ = st.st_ctim;
    return true;
}

void RegularFile::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

ssize_t RegularFile::Read(void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = read(fd_, buffer, size);
        if (n >= 0 || errno != EINTR) {
            error_ = n < 0 ? errno : 0;
            return n;
        }
    }
}

namespace {

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool RegularFile::Unchanged() {
    struct stat st;
    return fd_ >= 0 && fstat(fd_, &st) == 0 && st.st_size == size_ &&
           SameTime(st.st_mtim, modified_) && SameTime(st.st_ctim, changed_);
}

}  // namespace orv
