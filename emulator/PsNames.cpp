/*
 * Holds two independent helpers. PsStringScanner::feed is a byte-at-a-time state machine whose
 * state lives in members, so a literal, escape or octal code split across two calls still decodes
 * as one; put caps the collected text, and an overlong literal is dropped rather than reported.
 * makeParentFolders parses a "%diskN%" path, checks the device against the list and refuses ".."
 * or NUL. It then walks down from the device folder by descriptor, creating each missing folder,
 * while Fd closes whichever folder is held on every way out.
 */
#include "emulator/PsNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orv::emu {

// A chunk may end anywhere, even between a backslash and its letter: the next call resumes in the
// saved state.
void PsStringScanner::feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        switch (state_) {
            case State::Code:
                // Parentheses after a '%' up to the line end are comment text, not a literal.
                if (c == '%') {
                    state_ = State::Comment;
                } else if (c == '(') {
                    state_ = State::String;
                    // depth_ counts unclosed '(' so nested pairs stay inside one literal.
                    depth_ = 1;
                    text_.clear();
                    tooLong_ = false;
                    skipLf_ = false;
                }
                break;
            case State::Comment:
                if (c == '\n' || c == '\r' || c == '\f')
                    state_ = State::Code;
                break;
            case State::String:
                // After a CR, one directly following LF is swallowed: CR LF gives one LF, or
                // nothing after a backslash.
                if (skipLf_) {
                    skipLf_ = false;
                    if (c == '\n')
                        break;
                }
                if (c == '\\') {
                    state_ = State::Escape;
                } else if (c == '(') {
                    ++depth_;
                    put(c);
                } else if (c == ')') {
                    // Only the parenthesis that brings depth to zero ends the literal: "(a(b)c)"
                    // reports "a(b)c".
                    if (--depth_ == 0) {
                        state_ = State::Code;
                        // A literal that overflowed kMaxString is skipped whole, never reported
                        // cut short.
                        if (!tooLong_)
                            onString_(text_);
                    } else {
                        put(c);
                    }
                } else if (c == '\r') {
                    // An end of line inside a string reads as one LF.
                    put('\n');
                    skipLf_ = true;
                } else {
                    put(c);
                }
                break;
            case State::Escape:
                state_ = State::String;
                switch (c) {
                    case 'n':
                        put('\n');
                        break;
                    case 'r':
                        put('\r');
                        break;
                    case 't':
                        put('\t');
                        break;
                    case 'b':
                        put('\b');
                        break;
                    case 'f':
                        put('\f');
                        break;
                    case '\r':
                        skipLf_ = true;
                        break;  // line continuation
                    // Backslash-newline is a line continuation and adds nothing.
                    case '\n':
                        break;
                    default:
                        if (c >= '0' && c <= '7') {
                            state_ = State::Octal;
                            octalDigits_ = 1;
                            octalValue_ = c - '0';
                        } else {
                            put(c);  // \\ \( \) and any other: the byte itself
                        }
                }
                break;
            case State::Octal:
                // At most three digits: "\1234" gives the byte of octal 123 (83), then '4' as
                // plain text.
                if (c >= '0' && c <= '7' && octalDigits_ < 3) {
                    octalValue_ = octalValue_ * 8 + (c - '0');
                    ++octalDigits_;
                    break;
                }
                // Masking keeps one byte: "\777" is 511 and stores 255.
                put(static_cast<char>(octalValue_ & 0xFF));
                state_ = State::String;
                // The non-digit is read again in String state; at i == 0 the unsigned decrement
                // wraps and the loop's ++i brings it back to 0. An octal code still open at the
                // end of a chunk waits for the next byte.
                --i;  // this byte belongs to the string
                break;
        }
    }
}

void PsStringScanner::put(char c) {
    // Past kMaxString bytes nothing more is stored; tooLong_ only marks the literal.
    if (text_.size() < kMaxString) {
        text_ += c;
    } else {
        tooLong_ = true;
    }
}

namespace {

// Owns one descriptor and closes it on destruction or reset, so each early return below releases
// the folder it holds.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

int makeParentFolders(const std::string& root, const std::vector<std::string>& devices,
                      std::string_view path) {
    // A path on no disk device is not refused: there is simply nothing to make, so 0.
    if (!path.starts_with("%disk"))
        return 0;
    // Searching from index 1 skips the leading '%': "%disk0%a/b" gives close 6, device "disk0",
    // rest "a/b".
    std::size_t close = path.find('%', 1);
    if (close == std::string_view::npos)
        return 0;
    std::string device(path.substr(1, close - 1));
    if (std::find(devices.begin(), devices.end(), device) == devices.end())
        return 0;
    std::string_view rest = path.substr(close + 1);
    if (rest.find('\0') != std::string_view::npos)
        return -1;

    std::vector<std::string_view> parts;
    while (true) {
        // Each part before a slash is a folder; the last part is the file and is never made. ".."
        // anywhere, even as the file, refuses; empty and "." parts are skipped, so "a//./b/f"
        // makes a and b.
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (part == "..")
            return -1;
        if (slash == std::string_view::npos)
            break;  // the file itself
        if (!part.empty() && part != ".")
            parts.push_back(part);
        rest.remove_prefix(slash + 1);
    }

    // A listed device whose folder is missing gives 0, not -1.
    Fd dir(::open((root + "/" + device).c_str(), kDirFlags));
    if (dir.get() < 0)
        return 0;  // the printer has no such device
    int made = 0;
    for (std::string_view part : parts) {
        std::string name(part);
        // An existing folder is entered but not counted; any other mkdirat failure ends the walk,
        // returning the count so far.
        if (::mkdirat(dir.get(), name.c_str(), 0755) == 0) {
            ++made;
        } else if (errno != EEXIST) {
            break;
        }
        // O_NOFOLLOW with O_DIRECTORY makes a symbolic link in place of a folder fail to open,
        // which stops the walk there.
        int next = ::openat(dir.get(), name.c_str(), kDirFlags);
        if (next < 0)
            break;
        dir.reset(next);
    }
    return made;
}

}  // namespace orv::emu
