#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {

struct CommandResult {
    int exitCode = -1;   // -1 when the command could not run or was killed
    std::string output;  // its standard output
};

// Runs a shell command and reads its standard output; standard error goes to the test log.
CommandResult RunCommand(const std::string& command);

// Quotes a word for the shell.
std::string ShellQuote(const std::string& word);

// Calls done until it returns true or the time is up; says whether it did.
bool PollUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Starts `program` with `arguments` and reads its standard output until it prints the port
// it listens on, on its first line (10 s at most); its standard error goes to `errorFile`
// when one is given. Returns the process id, or -1 (and port 0) when it did not come up.
pid_t StartPortPrinter(const std::string& program, const std::vector<std::string>& arguments,
                       int& port, const std::string& errorFile = "");

// A private cupsd in a fresh temporary folder (scripts/cups-harness), with capture listeners
// as printers. The constructor points CUPS_SERVER at it; everything it started is stopped by
// process id when it goes out of scope, also when a test failed. The folder is removed after
// a passing test and kept for inspection after a failing one.
class CupsHarness {
public:
    CupsHarness();
    ~CupsHarness();
    CupsHarness(const CupsHarness&) = delete;
    CupsHarness& operator=(const CupsHarness&) = delete;

    // False with the reason in Error() when cupsd could not be started.
    bool Ready() const { return ready_; }
    const std::string& Error() const { return error_; }
    const std::string& Dir() const { return dir_; }
    const std::string& Server() const { return server_; }

    // Starts the capture listener (one per harness) and returns its port, 0 on failure. A
    // discarding listener keeps no bytes, only counts them (benchmarks).
    int StartListener(bool discard = false);
    // A port on 127.0.0.1 where nothing listens.
    static int UnusedPort();
    bool AddQueue(const std::string& queue, const std::string& nickname, int port,
                  int contimeout = 5);

    // The bytes of the listener's connection n (from 1) once the peer has closed it.
    std::optional<std::string> WaitForConnection(
        int n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // True once the listener has taken connection n (from 1) whole.
    bool ConnectionDone(int n) const;
    // How many connections the listener has taken so far.
    int Connections() const;

    bool StopCups();
    bool StartCups();

private:
    std::string Script() const;
    void StopListener();

    std::string dir_;
    std::string server_;
    std::string error_;
    bool ready_ = false;
    bool cupsRunning_ = false;
    pid_t listenerPid_ = -1;
    std::optional<std::string> previousServer_;
};

}  // namespace orv::test
