#pragma once

#include <poll.h>
#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/JobStream.h"
#include "emulator/PsNames.h"

namespace orv::emu {

struct PrinterConfig {
    int port = 0;
    std::string root;  // absolute path of the printer's folder
    bool disk2 = true;
    bool cms = true;
    int timeLimit = 60;                       // seconds for one PostScript segment
    std::int64_t fileLimit = 256ll << 20;     // bytes in one file the job writes
    std::int64_t memoryLimit = 2048ll << 20;  // address space of one Ghostscript
    // A printer whose link fails: each connection is reset after this many bytes (0: never).
    std::int64_t dropAfter = 0;
    // A two-way printer (AppSocket): what a job writes to %stdout goes back on its
    // connection. false: a one-way printer that keeps its output to itself (the log).
    bool twoWay = true;
};

// A PostScript printer on 127.0.0.1: one connection after the other, each split
// into PJL jobs, each PostScript segment run by its own Ghostscript under SAFER
// with a prologue that emulates the %diskN% devices and colour management.
class Printer : private JobSink {
public:
    explicit Printer(PrinterConfig config);
    ~Printer() override;

    // Lays out the printer's folder and listens; false with a reason otherwise.
    bool start(std::string& error);
    int port() const { return port_; }
    // Serves until SIGTERM or SIGINT (see installSignalHandlers); returns then.
    void serve();

    // SIGTERM and SIGINT end serve(); SIGPIPE is ignored. Call once, before start().
    static bool installSignalHandlers();

private:
    using Clock = std::chrono::steady_clock;

    struct Ghostscript {
        pid_t pid = -1;
        int in = -1;   // the segment's bytes
        int out = -1;  // its stdout: the answer of a two-way printer
        int err = -1;  // its stderr
        Clock::time_point deadline;
        bool gone = false;   // exited or killed, and reaped
        timespec started{};  // when the job began, to tell the files it wrote
        // Files already at the limit when it began, with their modification times: a job
        // that begins in the same clock tick as the last write of the one before must not
        // take that job's full file for its own.
        std::map<std::string, timespec> fullBefore;
        std::string printed;     // for the log: the start of a one-way printer's stdout
        std::string output;      // for the log: the start of its stderr
        std::string answerTail;  // the end of its stdout, to find its error report in
        std::int64_t answered = 0;
    };

    void serveConnection(int fd);
    void pjlLine(std::string_view line) override;
    void beginPostScript() override;
    void postScript(std::string_view bytes) override;
    void endPostScript() override;

    bool startGhostscript();
    void writeToGhostscript(std::string_view bytes);
    void finishGhostscript();
    void drainOutput();
    int pollWithJob(pollfd* fds, int n, int timeout);
    void flushAnswer();
    void sendAnswer();
    void writeHeldBack();
    void kill(const std::string& why);
    void closeGhostscript(const std::string& how);
    void clearTemporaryFiles();
    std::vector<std::string> filesAtTheLimit() const;
    std::map<std::string, timespec> filesAtTheLimitNow() const;
    void log(std::string_view text);
    int msUntil(Clock::time_point t) const;

    PrinterConfig config_;
    std::vector<std::string> devices_;
    std::string workDir_;
    int listenFd_ = -1;
    int port_ = 0;
    int logFd_ = -1;
    int pjlFd_ = -1;
    bool stop_ = false;
    std::unique_ptr<Ghostscript> gs_;
    std::unique_ptr<PsStringScanner> scanner_;

    // The connection being served: a two-way printer's answer goes back on it.
    int conn_ = -1;
    std::string answer_;       // read from the job's stdout, not yet sent
    bool answerLost_ = false;  // the peer stopped taking the answer: the rest is dropped
    // The link went in the middle of the segment (closed, broken, --drop-after).
    bool cut_ = false;
    // Hexadecimal digits count in pairs. A digit still waiting for its pair at the end of
    // what arrived (an odd count of digits since the last byte that is neither a digit nor
    // a blank) is held back, with the blanks after it, until more arrives: a link cut there
    // leaves half a byte that was never received, and Ghostscript's ASCIIHexDecode repeats
    // such a half byte for ever at end of file (up to the file limit) instead of ending.
    // A job ends with the universal exit, which lets a held digit through; a job cut
    // before it drops the digit.
    bool oddDigit_ = false;
    std::string heldBack_;
};

}  // namespace orv::emu
