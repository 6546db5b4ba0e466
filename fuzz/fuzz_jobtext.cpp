// libFuzzer target for the job texts: names of any bytes. Every place a builder puts the name
// must read back, as a PostScript string literal, as exactly the path and the name; no raw
// control byte of the name may reach the job, so nothing in it can end the job early.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/JobText.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

bool Octal(char c) {
    return c >= '0' && c <= '7';
}

// Reads the string literal that starts at text[at] == '(' as a PostScript interpreter does.
// Returns its bytes and moves `at` past the closing parenthesis; aborts when it never closes.
std::string ReadString(std::string_view text, std::size_t& at) {
    Check(text[at] == '(');
    std::string out;
    int depth = 1;
    for (++at; at < text.size(); ++at) {
        char c = text[at];
        if (c == '\\') {
            Check(++at < text.size());
            c = text[at];
            if (Octal(c)) {
                int value = 0;
                for (int n = 0; n < 3 && at < text.size() && Octal(text[at]); ++n, ++at)
                    value = value * 8 + (text[at] - '0');
                --at;
                out += static_cast<char>(value & 0xFF);
            } else if (c == '\r') {
                if (at + 1 < text.size() && text[at + 1] == '\n')
                    ++at;
            } else if (c != '\n') {
                const std::string_view from = "nrtbf", to = "\n\r\t\b\f";
                const std::size_t i = from.find(c);
                out += i == std::string_view::npos ? c : to[i];
            }
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            ++at;
            return out;
        } else if (c == '\r') {
            // An end of line inside a string reads as one LF.
            if (at + 1 < text.size() && text[at + 1] == '\n')
                ++at;
            c = '\n';
        }
        out += c;
    }
    std::abort();  // the string never closed: the rest of the job would be swallowed
}

// Every string literal of a job text, in order; comments are skipped as the printer skips them.
std::vector<std::string> Strings(std::string_view text) {
    std::vector<std::string> strings;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '(') {
            strings.push_back(ReadString(text, at));
        } else if (text[at] == '%') {
            at = text.find_first_of("\r\n", at);
        } else {
            Check(text[at] != ')');  // a stray closing parenthesis is a syntax error
            ++at;
        }
    }
    return strings;
}

std::vector<std::string> PathsIn(std::string_view text) {
    std::vector<std::string> paths;
    for (std::string& s : Strings(text)) {
        if (s.starts_with("%disk"))
            paths.push_back(std::move(s));
    }
    return paths;
}

std::size_t Count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096)
        return 0;
    const orv::Location location = orv::kAllLocations[data[0] % 3];
    const std::string name(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool disk = location == orv::Location::Disk;
    const bool flash = location == orv::Location::Flash;

    const std::string escaped = orv::EscapePostScriptName(name);
    for (char c : escaped)
        Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    std::size_t at = 0;
    const std::string wrapped = "(" + escaped + ")";
    Check(ReadString(wrapped, at) == name && at == wrapped.size());

    const std::string stored = (disk ? "%disk0%Downloaded_Profiles/" : "%disk0%Profiles/") + name;
    const std::string call = orv::TransferCallLine(location, name);
    Check(call.ends_with(") df\n"));
    Check(Strings(call) == std::vector<std::string>{stored});

    // Each text still has exactly the job separators of its template.
    const std::string registration = orv::RegistrationText(location, name);
    Check(Count(registration, "\x1b") == 1 && registration.ends_with("\n\x1b%-12345X"));
    std::vector<std::string> registered = PathsIn(registration);
    if (disk) {
        Check(registered == std::vector<std::string>{stored});
    } else if (flash) {
        Check(registered == std::vector<std::string>{"%disk2%Profiles/" + name, stored});
    } else {
        Check(registered.empty());
    }

    const std::string deletion = orv::DeleteText(location, name);
    Check(Count(deletion, "\x1b") == 3);
    std::vector<std::string> deleted = PathsIn(deletion);
    if (disk) {
        Check(deleted == std::vector<std::string>{stored, stored});
    } else if (flash) {
        Check(deleted == std::vector<std::string>{"%disk2%Profiles/" + name, stored, stored});
    } else {
        Check(deleted.empty());
    }
    return 0;
}
