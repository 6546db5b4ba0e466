#include "platform/IniReader.h"

#include <cstdio>
#include <optional>

namespace orv {

namespace {

std::string_view TrimBlanks(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// A file that cannot be opened or read (a directory, say) reads as empty: every key is missing.
std::string ReadWholeFile(std::string_view path) {
    std::string content;
    if (std::FILE* file = std::fopen(std::string(path).c_str(), "rb")) {
        char buffer[8192];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            content.append(buffer, n);
        }
        std::fclose(file);
    }
    return content;
}

// The raw value of `key` in the first section named `section`, before any truncation.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    bool inSection = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        line = TrimBlanks(line);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.rfind(']');
            if (close == std::string_view::npos) {
                continue;
            }
            if (inSection) {
                // Only the first section of that name is searched.
                return std::nullopt;
            }
            inSection =
                EqualsIgnoringCase(TrimBlanks(line.substr(1, close - 1)), TrimBlanks(section));
            continue;
        }
        if (!inSection) {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos &&
            EqualsIgnoringCase(TrimBlanks(line.substr(0, equals)), TrimBlanks(key))) {
            return TrimBlanks(line.substr(equals + 1));
        }
    }
    return std::nullopt;
}

// What the platform's profile-string reader hands back: the value without surrounding quotes,
// or the default without trailing blanks, cut to bufferSize - 1 bytes.
std::string ReadProfileString(std::string_view section, std::string_view key,
                              const char* defaultValue, std::size_t bufferSize,
                              std::string_view path) {
    const std::string content = ReadWholeFile(path);
    const std::optional<std::string_view> found = FindValue(content, section, key);
    std::string_view value;
    if (found) {
        value = *found;
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
    } else {
        value = defaultValue ? defaultValue : "";
        value = value.substr(0, value.find_last_not_of(' ') + 1);
    }
    value = value.substr(0, value.find('\0'));
    if (bufferSize == 0) {
        return {};
    }
    return std::string(value.substr(0, bufferSize - 1));
}

}  // namespace

bool ReadIniString(std::string& out, std::size_t bufferSize, std::string_view section,
                   std::string_view key, const char* defaultValue, std::string_view path) {
    out.clear();
    if (path.empty()) {
        return false;
    }
    const std::string value = ReadProfileString(section, key, defaultValue, bufferSize, path);
    if (defaultValue == nullptr && value.empty()) {
        return false;
    }
    out = TrimBlanks(value);
    return true;
}

}  // namespace orv
