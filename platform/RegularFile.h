#pragma once

#include <sys/types.h>
#include <time.h>

#include <string>

namespace orv {

// The error a caller sees when a path names something other than a regular file (a folder,
// a named pipe, a device, a socket): reading it could block for ever or never end.
inline constexpr int kErrorNotRegularFile = -1;

// A file opened for reading only if it is a regular file. The open never blocks (a named
// pipe without a writer or a device would hold the program for ever), and what was opened
// is checked on the open descriptor, so a name swapped after the check cannot slip through.
// Closed when the object goes.
class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // False with error() set: an errno value, or kErrorNotRegularFile.
    bool Open(const std::string& path);
    void Close();

    int fd() const { return fd_; }
    int error() const { return error_; }
    // From the open descriptor, taken at Open.
    off_t size() const { return size_; }
    const timespec& modified() const { return modified_; }
    // When the file's data or attributes last changed (st_ctim): set by the kernel at every
    // write, and unlike the modification time no writer can set it back.
    const timespec& changed() const { return changed_; }

    // Bytes read (0 at the end), or -1 with error() set.
    ssize_t Read(void* buffer, std::size_t size);
    // True when the file still has the size, modification time and change time it had at
    // Open. The change time catches a rewrite of as many bytes that set the modification time
    // back (`touch -d`); a rename, link or chmod meanwhile counts as a change too. (The
    // kernel stamps times at its clock tick: a rewrite within the same tick as the file's
    // last change before Open can go unseen.)
    bool Unchanged();

private:
    int fd_ = -1;
    int error_ = 0;
    off_t size_ = 0;
    timespec modified_{};
    timespec changed_{};
};

}  // namespace orv
