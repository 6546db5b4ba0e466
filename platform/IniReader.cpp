/*
 * Reads an ini-style settings file once into maps keyed by lower-cased, trimmed names, then
 * answers lookups from those maps. ReadBoundedFile loads at most kMaxSize bytes. The constructor
 * strips a UTF-8 mark, splits lines, skips comments and keys outside a section, and keeps the
 * first of duplicate sections and keys. ReadIniString then applies the profile-string rules to one
 * value: quote removal, default trimming, NUL cut, truncation to the buffer and final trimming.
 */
#include "platform/IniReader.h"

#include <algorithm>
#include <optional>

#include "platform/RegularFile.h"

namespace orv {

namespace {

std::string_view TrimBlanks(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // Example: "  ab \t" gives first 2 and last 3, so substr(2, 2) is "ab".
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Names match ignoring the case of A to Z and the blanks around them.
std::string NameKey(std::string_view name) {
    std::string key(TrimBlanks(name));
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return key;
}

// The whole file, when it is a regular file of at most `limit` bytes; nothing otherwise. A
// file that grows past the limit while it is read counts as too large.
std::optional<std::string> ReadBoundedFile(std::string_view path, std::size_t limit) {
    RegularFile file;
    if (!file.Open(std::string(path)) || static_cast<std::size_t>(file.size()) > limit) {
        return std::nullopt;
    }
    std::string content(static_cast<std::size_t>(file.size()), '\0');
    std::size_t used = 0;
    for (;;) {
        // The buffer grows 4096 bytes at a time but never past limit + 1. Filling limit + 1 bytes
        // proves the file grew past the limit. An empty file grows to 4096, reads 0 and ends with
        // size 0.
        if (used == content.size()) {
            if (used > limit) {
                return std::nullopt;
            }
            content.resize(std::min(limit + 1, used + 4096));
        }
        const ssize_t n = file.Read(content.data() + used, content.size() - used);
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    content.resize(used);
    return content;
}

}  // namespace

// hasPath_ follows the path even when the file cannot be read, so lookups then give defaults
// instead of failing.
IniFile::IniFile(std::string_view path) : hasPath_(!path.empty()) {
    if (path.empty()) {
        return;
    }
    const std::optional<std::string> content = ReadBoundedFile(path, kMaxSize);
    if (!content) {
        return;
    }
    std::string_view text = *content;
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    // Keys of a section go into the first section of that name only; a later section of the
    // same name is never searched.
    std::map<std::string, std::string, std::less<>>* current = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without '\n' gets end == npos: substr takes all of it and the whole rest is
        // removed.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        line = TrimBlanks(line);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // rfind takes the last ']', so "[a]b] x" names the section "a]b".
            const std::size_t close = line.rfind(']');
            if (close == std::string_view::npos) {
                continue;
            }
            auto [it, added] = sections_.try_emplace(NameKey(line.substr(1, close - 1)));
            // After a repeated section header, current is null, so its keys are dropped until a
            // new section starts.
            current = added ? &it->second : nullptr;
            continue;
        }
        if (!current) {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            // try_emplace keeps the first value of a repeated key. "=x" stores x under the empty
            // key.
            current->try_emplace(NameKey(line.substr(0, equals)),
                                 TrimBlanks(line.substr(equals + 1)));
        }
    }
}

const std::string* IniFile::Find(std::string_view section, std::string_view key) const {
    const auto s = sections_.find(NameKey(section));
    if (s == sections_.end()) {
        return nullptr;
    }
    const auto k = s->second.find(NameKey(key));
    return k == s->second.end() ? nullptr : &k->second;
}

namespace {

// What the platform's profile-string reader hands back: the value without surrounding quotes,
// or the default without trailing blanks, cut to bufferSize - 1 bytes.
std::string ReadProfileString(std::string_view section, std::string_view key,
                              const char* defaultValue, std::size_t bufferSize,
                              const IniFile& file) {
    const std::string* found = file.Find(section, key);
    std::string_view value;
    if (found) {
        value = *found;
        // Only matching quotes are removed: 'x' gives x, but "x' and a lone quote stay as they
        // are.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
    } else {
        value = defaultValue ? defaultValue : "";
        // Only trailing spaces go, not tabs: "ab  " gives "ab". An all-space default gives npos +
        // 1, which is 0, so it becomes empty.
        value = value.substr(0, value.find_last_not_of(' ') + 1);
    }
    value = value.substr(0, value.find('\0'));
    // This returns before bufferSize - 1 can wrap around.
    if (bufferSize == 0) {
        return {};
    }
    // Example: bufferSize 4 and value "abcdef" give "abc".
    return std::string(value.substr(0, bufferSize - 1));
}

}  // namespace

bool ReadIniString(std::string& out, std::size_t bufferSize, std::string_view section,
                   std::string_view key, const char* defaultValue, const IniFile& file) {
    out.clear();
    if (!file.HasPath()) {
        return false;
    }
    const std::string value = ReadProfileString(section, key, defaultValue, bufferSize, file);
    // With a default, an empty stored value still succeeds with "". Only a null default turns
    // emptiness into false.
    if (defaultValue == nullptr && value.empty()) {
        return false;
    }
    // Trimming again clears blanks that were inside the quotes: "' a '" becomes " a ", then "a".
    out = TrimBlanks(value);
    return true;
}

bool ReadIniString(std::string& out, std::size_t bufferSize, std::string_view section,
                   std::string_view key, const char* defaultValue, std::string_view path) {
    // A temporary IniFile reads the whole file for this single value.
    return ReadIniString(out, bufferSize, section, key, defaultValue, IniFile(path));
}

}  // namespace orv
