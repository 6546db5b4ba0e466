#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace orv {

// The settings file as read once, for one reading of a page: every key the page asks for is
// looked up in this copy, so the file is opened and read once however many keys there are.
// Only a regular file of at most kMaxSize bytes is read; anything else (a missing file, a
// folder, a named pipe, a device, a larger file) reads as missing: every key gives its default.
class IniFile {
public:
    static constexpr std::size_t kMaxSize = 1024 * 1024;

    IniFile() = default;  // no settings file at all
    explicit IniFile(std::string_view path);

    bool HasPath() const { return hasPath_; }
    // The raw value of `key` in the first section named `section`, before quotes are
    // removed or the value is cut; null when the section or key is missing.
    const std::string* Find(std::string_view section, std::string_view key) const;

private:
    bool hasPath_ = false;
    // Sections and keys by their names in lower case, without surrounding blanks.
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> sections_;
};

// Reads one value from an ini-style settings file the way the program has always read it:
//  - sections and keys match ignoring letter case; the first matching section is the one
//    searched, and in it the first matching key wins;
//  - blanks and tabs around the value are dropped, then one pair of matching surrounding
//    quotes (single or double), then blanks and tabs once more;
//  - lines starting with ';' are comments; CR LF line ends and a UTF-8 byte-order mark are
//    accepted; the value is cut at a NUL byte;
//  - the value is cut to bufferSize - 1 bytes;
//  - a missing file or key gives the default (trimmed); a key with an empty value gives "".
// Returns false, with `out` empty, when there is no settings path, or when no default is given
// (null) and nothing was read (key missing or value empty). Otherwise true.
bool ReadIniString(std::string& out, std::size_t bufferSize, std::string_view section,
                   std::string_view key, const char* defaultValue, const IniFile& file);
// The same for one value, reading the file at `path` for it.
bool ReadIniString(std::string& out, std::size_t bufferSize, std::string_view section,
                   std::string_view key, const char* defaultValue, std::string_view path);

}  // namespace orv
