/*
 * Runs a private CUPS daemon and a capture listener for tests, both driven as child processes.
 * Construction makes a short folder under /tmp with a capture subfolder and starts cupsd through
 * the cups-harness script, whose output names the server that is then exported as CUPS_SERVER.
 * StartListener launches the listener on that capture folder and learns its port from the first
 * line it prints. The listener's conn-N.bin and conn-N.done files are what WaitForConnection,
 * ConnectionDone and Connections read. The destructor stops the listener, then cupsd, restores
 * CUPS_SERVER, and keeps the folder only when the test has failed.
 */
#include "support/CupsHarness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace orv::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Ends a child: SIGTERM, a few seconds to go, then SIGKILL; always reaped.
void EndChild(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    // waitpid returns 0 while the child still runs; a reaped child or an error ends the loop.
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

// Only the command's standard output is collected; if popen fails, the default result comes back
// untouched.
CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    int status = pclose(pipe);
    // A command ended by a signal, or a failed pclose, reads as exit code -1.
    result.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Each embedded quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
std::string ShellQuote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // done is tried before the deadline, so even a zero timeout calls it once; the wait can
        // overrun by one 10 ms sleep plus the time done takes.
        if (done())
            return true;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

CupsHarness::CupsHarness() {
    // Remembered so the destructor can put the caller's server back.
    if (const char* previous = std::getenv("CUPS_SERVER"))
        previousServer_ = previous;
    // Under /tmp, not $TMPDIR: the socket path must stay short, and the backends, which run
    // as lp, must reach the spool folder.
    char pattern[] = "/tmp/orvanta-cups-XXXXXX";
    // On failure dir_ stays empty, so the destructor removes nothing and StartListener returns 0.
    if (!mkdtemp(pattern)) {
        error_ = "mkdtemp failed";
        return;
    }
    dir_ = pattern;
    fs::create_directories(fs::path(dir_) / "capture");
    ready_ = StartCups();
}

CupsHarness::~CupsHarness() {
    StopListener();
    if (cupsRunning_)
        StopCups();
    if (previousServer_) {
        setenv("CUPS_SERVER", previousServer_->c_str(), 1);
    } else {
        unsetenv("CUPS_SERVER");
    }
    if (dir_.empty())
        return;
    if (::testing::Test::HasFailure()) {
        std::fprintf(stderr, "cupsd folder kept for inspection: %s\n", dir_.c_str());
    } else {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
}

std::string CupsHarness::Script() const {
    return ORVANTA_SOURCE_DIR "/scripts/cups-harness";
}

bool CupsHarness::StartCups() {
    CommandResult started = RunCommand(Script() + " start " + ShellQuote(dir_));
    const std::string prefix = "CUPS_SERVER=";
    // The output must begin with CUPS_SERVER=; only trailing newline characters are stripped, so
    // anything else printed after the value would end up in server_.
    if (started.exitCode != 0 || started.output.rfind(prefix, 0) != 0) {
        error_ = "cups-harness start failed: " + started.output;
        return false;
    }
    server_ = started.output.substr(prefix.size());
    while (!server_.empty() && (server_.back() == '\n' || server_.back() == '\r')) {
        server_.pop_back();
    }
    // Before any thread of the test asks libcups for its server.
    setenv("CUPS_SERVER", server_.c_str(), 1);
    cupsRunning_ = true;
    return true;
}

bool CupsHarness::StopCups() {
    // Cleared first so the destructor never asks the script to stop a second time.
    cupsRunning_ = false;
    return RunCommand(Script() + " stop " + ShellQuote(dir_)).exitCode == 0;
}

pid_t StartPortPrinter(const std::string& program, const std::vector<std::string>& arguments,
                       int& port, const std::string& errorFile) {
    port = 0;
    int out[2];
    // Both ends are close-on-exec; dup2 gives the child a stdout without that flag, so the program
    // keeps only its output end.
    if (pipe2(out, O_CLOEXEC) != 0)
        return -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (!errorFile.empty()) {
            int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (err >= 0)
                dup2(err, STDERR_FILENO);
        }
        // If execv fails the child exits 127, the pipe reaches end of file and the port reads as
        // 0.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // Closing the parent's write end lets read return 0 once the child exits.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return -1;
    }

    // The program prints its port on the first line once it listens.
    std::string line;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // Reads in chunks until a newline arrives, the pipe ends, or 10 seconds pass, polling every
    // 100 ms.
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[64];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    // atoi takes the leading digits, so "631\n" gives 631; text or a negative number gives 0 and
    // the child is ended.
    port = std::max(0, std::atoi(line.c_str()));
    if (port == 0) {
        EndChild(pid);
        return -1;
    }
    return pid;
}

int CupsHarness::StartListener(bool discard) {
    // Returns 0 when a listener is already running or no folder exists; "--port 0" lets the
    // listener pick its own port.
    if (listenerPid_ > 0 || dir_.empty())
        return 0;
    int port = 0;
    std::vector<std::string> arguments = {"--port", "0", "--dir", dir_ + "/capture"};
    if (discard)
        arguments.push_back("--discard");
    // A failed start stores -1 and returns port 0.
    listenerPid_ = StartPortPrinter(ORVANTA_BINARY_DIR "/tests/capture-listener", arguments, port);
    return port;
}

bool CupsHarness::ConnectionDone(int n) const {
    return access((dir_ + "/capture/conn-" + std::to_string(n) + ".done").c_str(), F_OK) == 0;
}

void CupsHarness::StopListener() {
    EndChild(listenerPid_);
    listenerPid_ = -1;
}

// Binding port 0 lets the kernel choose a free loopback port; the socket is closed before
// returning, so another process may take that port before it is used.
int CupsHarness::UnusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

bool CupsHarness::AddQueue(const std::string& queue, const std::string& nickname, int port,
                           int contimeout) {
    std::string command = Script() + " add-queue " + ShellQuote(dir_) + " " + ShellQuote(queue) +
                          " " + ShellQuote(nickname) + " " + std::to_string(port) + " " +
                          std::to_string(contimeout);
    return RunCommand(command).exitCode == 0;
}

std::optional<std::string> CupsHarness::WaitForConnection(int n,
                                                          std::chrono::milliseconds timeout) const {
    fs::path base = fs::path(dir_) / "capture" / ("conn-" + std::to_string(n));
    fs::path done = base;
    done += ".done";
    // The .bin file is read only after its .done marker appears; a timeout gives an empty
    // optional.
    if (!PollUntil([&] { return fs::exists(done); }, timeout))
        return std::nullopt;
    fs::path bytes = base;
    bytes += ".bin";
    return ReadFile(bytes);
}

int CupsHarness::Connections() const {
    int count = 0;
    std::error_code ignored;
    // Counts every .bin file, including connections without a .done marker yet; a missing folder
    // counts 0 because the error is ignored.
    for (const auto& entry : fs::directory_iterator(fs::path(dir_) / "capture", ignored)) {
        if (entry.path().extension() == ".bin")
            ++count;
    }
    return count;
}

}  // namespace orv::test
