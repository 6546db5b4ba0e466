/*
 * Helpers for tests that change a file without changing its size or modification time. One polls
 * every millisecond, for at most 5 s on the monotonic clock, until the coarse real-time clock
 * passes the file's change time. The other overwrites the file from its start, restores the old
 * access and modification times, and confirms them with a fresh stat.
 */
#include "support/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace orv::test {
namespace {

// Seconds decide first; nanoseconds only break a tie.
bool Later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

bool WaitPastChangeTime(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // The deadline runs on the monotonic clock, so a jump of the wall clock neither shortens nor
    // stretches it.
    deadline.tv_sec += 5;
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (Later(now, st.st_ctim))
            return true;
        timespec mono;
        clock_gettime(CLOCK_MONOTONIC, &mono);
        if (Later(mono, deadline))
            return false;
        const timespec step{0, 1000000};
        nanosleep(&step, nullptr);
    }
}

bool RewriteKeepingTimes(const std::string& path, const std::string& bytes) {
    struct stat before;
    if (stat(path.c_str(), &before) != 0)
        return false;
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // pwrite uses explicit offsets. A zero or failed write stops the loop and leaves ok false.
        // Without O_TRUNC, bytes past the written span stay; more bytes than the file holds change
        // its size, which fails the final check.
        const ssize_t n = pwrite(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
        if (n <= 0)
            break;
        at += static_cast<std::size_t>(n);
    }
    // futimens takes the access time first, then the modification time.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    const bool ok = at == bytes.size() && futimens(fd, times) == 0;
    close(fd);
    struct stat after;
    return ok && stat(path.c_str(), &after) == 0 && after.st_size == before.st_size &&
           after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

}  // namespace orv::test
