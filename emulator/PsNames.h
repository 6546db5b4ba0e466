#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::emu {

// Finds the string literals of a PostScript program as its bytes stream past,
// decoding escapes (\n \r \t \b \f \\ \( \) \ddd, line continuations) and keeping
// nested parentheses. Strings longer than kMaxString are skipped.
class PsStringScanner {
public:
    static constexpr std::size_t kMaxString = 4096;
    using Handler = std::function<void(std::string_view)>;

    explicit PsStringScanner(Handler onString) : onString_(std::move(onString)) {}
    void feed(std::string_view bytes);

private:
    enum class State { Code, Comment, String, Escape, Octal };

    void put(char c);

    Handler onString_;
    State state_ = State::Code;
    int depth_ = 0;
    int octalDigits_ = 0;
    int octalValue_ = 0;
    bool skipLf_ = false;
    bool tooLong_ = false;
    std::string text_;
};

// The printer's file devices live in folders ROOT/disk0, ROOT/disk2, ...
// Ghostscript cannot make folders, so before a job runs the emulator creates the
// missing parent folders of each "%diskN%a/b/file" it names. Folders are made only
// inside an existing device folder of a listed device; a path with ".." or a NUL is
// refused, and no symbolic link is followed. Returns the number of folders made,
// or -1 when the path was refused.
int makeParentFolders(const std::string& root, const std::vector<std::string>& devices,
                      std::string_view path);

}  // namespace orv::emu
