// libFuzzer target for the settings reader: fuzzed file bytes, section, key, buffer size and
// default. Besides what the sanitizers catch, it checks what holds for every input, and that
// a plain value placed first under a fuzzed section and key is read back exactly.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/IniReader.h"

namespace {

// The settings file lives in memory; the reader opens it by its /proc path.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("orvanta-fuzz-ini", 0)) {
        if (fd_ < 0)
            std::abort();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    const std::string& Put(std::string_view bytes) {
        if (ftruncate(fd_, 0) != 0 ||
            pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

std::string Without(std::string_view text, std::string_view dropped) {
    std::string kept;
    for (char c : text) {
        if (dropped.find(c) == std::string_view::npos)
            kept += c;
    }
    return kept;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && Blank(text.back()))
        text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && Blank(text[first]))
        ++first;
    return text.substr(first);
}

std::string FlipCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void Check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    if (size < 4)
        return 0;
    const std::size_t sectionSize = data[0] % 24;
    const std::size_t keySize = data[1] % 24;
    const std::size_t bufferSize = data[2];
    const bool withDefault = data[3] & 1;
    std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    const std::string section(rest.substr(0, sectionSize));
    rest.remove_prefix(std::min(rest.size(), sectionSize));
    const std::string key(rest.substr(0, keySize));
    rest.remove_prefix(std::min(rest.size(), keySize));
    const char* defaultValue = withDefault ? " D,F,M " : nullptr;

    // Any file: the value is cut to the buffer, has no blanks at its ends, holds no line end,
    // and a false return leaves nothing behind.
    std::string out = "stale";
    bool read = orv::ReadIniString(out, bufferSize, section, key, defaultValue, file.Put(rest));
    Check(read || out.empty());
    Check(out.size() < std::max<std::size_t>(bufferSize, 1));
    Check(out.empty() || (!Blank(out.front()) && !Blank(out.back())));
    Check(out.find('\n') == std::string::npos && out.find('\0') == std::string::npos);
    Check(read || !withDefault);

    std::string none = "stale";
    Check(!orv::ReadIniString(none, bufferSize, section, key, defaultValue, ""));
    Check(none.empty());

    // The same bytes behind a first section holding the key with a plain value: that value
    // wins, whatever follows, with section and key in the other letter case.
    std::string s = Trimmed(Without(section, "]\r\n"));
    std::string k = Trimmed(Without(key, "=\r\n"));
    if (k.empty() || k.front() == ';' || k.front() == '[')
        k = "k" + k;
    const std::string v = Without(rest.substr(0, 40), std::string(" \t\"'\r\n") + '\0');
    const std::string planted = "[" + s + "]\n" + k + "=" + v + "\n" + std::string(rest);
    read = orv::ReadIniString(out, bufferSize, FlipCase(s), FlipCase(k), defaultValue,
                              file.Put(planted));
    if (bufferSize > 0) {
        Check(out == v.substr(0, bufferSize - 1));
        Check(read == (withDefault || !out.empty()));
    }
    return 0;
}
