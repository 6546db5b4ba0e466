#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::emu {

// What a printer does with the bytes of one connection, in order.
class JobSink {
public:
    virtual ~JobSink() = default;
    // One @PJL line, without its line end.
    virtual void pjlLine(std::string_view line) = 0;
    // The segment switched to PostScript; its bytes follow through postScript().
    virtual void beginPostScript() = 0;
    virtual void postScript(std::string_view bytes) = 0;
    // The PostScript segment ended (universal exit or end of the connection).
    virtual void endPostScript() = 0;
};

// Splits a connection's byte stream at the universal exit and follows the PJL
// language switch. Bytes may arrive in pieces of any size; a universal exit split
// across pieces is still found. Memory stays bounded whatever the input.
class JobStream {
public:
    static constexpr std::string_view kUniversalExit = "\x1b%-12345X";
    // PJL lines longer than this are cut; the rest of the line is skipped.
    static constexpr std::size_t kMaxLine = 1024;

    explicit JobStream(JobSink& sink) : sink_(sink) {}

    void feed(std::string_view bytes);
    // End of the connection: a partial universal exit is ordinary data.
    void finish();

private:
    enum class Mode { Pjl, PostScript, Discard };

    void data(std::string_view bytes);
    void universalExit();
    void pjlData(std::string_view bytes);
    void endLine();

    JobSink& sink_;
    Mode mode_ = Mode::Pjl;
    std::size_t matched_ = 0;  // bytes of a universal exit seen so far
    std::string line_;
    bool lineCut_ = false;
};

// A PJL line with case and blanks evened out: upper case, single blanks, none
// around "=". PJL itself ignores those differences.
std::string pjlWords(std::string_view line);
bool isEnterPostScript(std::string_view line);

}  // namespace orv::emu
