/*
 * Splits a connection's bytes at the universal exit and routes each piece by the current mode. PJL
 * bytes are gathered into lines and passed to the sink, PostScript bytes go straight to the sink,
 * and Discard drops them. matched_ carries a partly seen exit sequence from one feed() call to the
 * next, and finish() must end the connection. Each universal exit returns to PJL mode, and
 * endLine() chooses the next mode from each completed line.
 */
#include "emulator/JobStream.h"

#include <cctype>
#include <cstring>

namespace orv::emu {

void JobStream::feed(std::string_view bytes) {
    constexpr std::string_view uel = kUniversalExit;
    while (!bytes.empty()) {
        if (matched_ > 0) {
            if (bytes.front() == uel[matched_]) {
                bytes.remove_prefix(1);
                if (++matched_ == uel.size()) {
                    matched_ = 0;
                    universalExit();
                }
                continue;
            }
            // Not a universal exit after all: what matched so far is data.
            data(uel.substr(0, matched_));
            matched_ = 0;
        }
        // The byte that broke a match was not consumed, so it is scanned again here, and an ESC in
        // that spot starts a fresh match.
        const void* esc = std::memchr(bytes.data(), uel[0], bytes.size());
        std::size_t run = esc ? static_cast<const char*>(esc) - bytes.data() : bytes.size();
        if (run > 0) {
            data(bytes.substr(0, run));
            bytes.remove_prefix(run);
        }
        // bytes now begins with an ESC, which counts as the first matched byte.
        if (!bytes.empty()) {
            matched_ = 1;
            bytes.remove_prefix(1);
        }
    }
}

// Ending the segment here lets a pending PJL line reach endLine(), or a PostScript segment reach
// endPostScript(), as a real exit would.
void JobStream::finish() {
    if (matched_ > 0) {
        data(kUniversalExit.substr(0, matched_));
        matched_ = 0;
    }
    universalExit();
}

void JobStream::data(std::string_view bytes) {
    switch (mode_) {
        case Mode::Pjl:
            pjlData(bytes);
            break;
        case Mode::PostScript:
            sink_.postScript(bytes);
            break;
        case Mode::Discard:
            break;
    }
}

void JobStream::universalExit() {
    if (mode_ == Mode::PostScript)
        sink_.endPostScript();
    if (mode_ == Mode::Pjl)
        endLine();
    mode_ = Mode::Pjl;
    line_.clear();
    lineCut_ = false;
}

void JobStream::pjlData(std::string_view bytes) {
    while (!bytes.empty() && mode_ == Mode::Pjl) {
        std::size_t lf = bytes.find('\n');
        std::string_view part = bytes.substr(0, lf);
        std::size_t room = kMaxLine - line_.size();
        // For example, with 1000 bytes held and a 50-byte part, room is 24: 24 bytes are kept and
        // the line is marked cut.
        if (part.size() > room)
            lineCut_ = true;
        line_.append(part.substr(0, room));
        if (lf == std::string_view::npos)
            return;
        bytes.remove_prefix(lf + 1);
        endLine();
        // After a switch to PostScript, the rest of this piece belongs to the segment. After
        // Discard, the loop condition drops the rest.
        if (mode_ == Mode::PostScript) {
            sink_.postScript(bytes);
            return;
        }
    }
}

void JobStream::endLine() {
    std::string_view line = line_;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.starts_with("@PJL")) {
        sink_.pjlLine(line);
        // A cut line may have lost text after the language, so it never switches.
        if (!lineCut_ && isEnterPostScript(line)) {
            mode_ = Mode::PostScript;
            sink_.beginPostScript();
        } else if (pjlWords(line).starts_with("@PJL ENTER ")) {
            mode_ = Mode::Discard;  // a language this printer does not speak
        }
    } else if (line.find_first_not_of(" \t\r\f") != std::string_view::npos) {
        mode_ = Mode::Discard;  // not PJL: the rest of the job is skipped
    }
    line_.clear();
    lineCut_ = false;
}

// For example, "@pjl  enter language = postscript" becomes "@PJL ENTER LANGUAGE = POSTSCRIPT". The
// two erase loops then turn it into "@PJL ENTER LANGUAGE=POSTSCRIPT".
std::string pjlWords(std::string_view line) {
    std::string words;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!words.empty() && words.back() != ' ')
                words += ' ';
        } else {
            words += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    while (!words.empty() && words.back() == ' ')
        words.pop_back();
    std::size_t eq;
    while ((eq = words.find(" =")) != std::string::npos)
        words.erase(eq, 1);
    while ((eq = words.find("= ")) != std::string::npos)
        words.erase(eq + 1, 1);
    return words;
}

bool isEnterPostScript(std::string_view line) {
    return pjlWords(line) == "@PJL ENTER LANGUAGE=POSTSCRIPT";
}

}  // namespace orv::emu
