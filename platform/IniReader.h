#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

// Reads one value from an ini-style settings file the way the program has always read it:
//  - sections and keys match ignoring letter case; the first matching section is the one
//    searched, and in it the first matching key wins;
//  - blanks and tabs around the value are dropped, then one pair of matching surrounding
//    quotes (single or double), then blanks and tabs once more;
//  - lines starting with ';' are comments; CR LF line ends and a UTF-8 byte-order mark are
//    accepted; the value is cut at a NUL byte;
//  - the value is cut to bufferSize - 1 bytes;
//  - a missing file or key gives the default (trimmed); a key with an empty value gives "".
// Returns false, with `out` empty, when `path` is empty, or when no default is given (null)
// and nothing was read (key missing or value empty). Otherwise true.
bool ReadIniString(std::string& out, std::size_t bufferSize, std::string_view section,
                   std::string_view key, const char* defaultValue, std::string_view path);

}  // namespace orv
