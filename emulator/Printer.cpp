#include "emulator/Printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace orv::emu {

extern const std::string_view kPrologue;

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    int saved = errno;
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
    errno = saved;
}

// Ghostscript's permission patterns treat * ? and \ specially.
std::string permitPattern(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '*' || c == '?' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

bool writeFile(const std::string& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    while (ok && !text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            text.remove_prefix(static_cast<std::size_t>(n));
    }
    return ::close(fd) == 0 && ok;
}

void appendAll(int fd, std::string_view text) {
    while (fd >= 0 && !text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// What a job's Ghostscript may print is kept for the log up to this size.
constexpr std::size_t kMaxOutput = 16 * 1024;
// A two-way printer's answer waiting for the peer to take it; beyond this the job's
// output is not read, so the job waits, as on a printer whose peer stops reading.
constexpr std::size_t kAnswerRoom = 256 * 1024;
// The end of an answer kept to find the job's error report in it.
constexpr std::size_t kAnswerTail = 4096;
bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// PostScript's white-space characters, which ASCIIHexDecode skips.
bool isBlank(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The PostScript error Ghostscript reported ("/ioerror in --writestring--"), or "".
std::string postScriptError(const std::string& output) {
    const std::size_t at = output.find("Error: /");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + 7;
    return output.substr(start, output.find('\n', start) - start);
}

}  // namespace

Printer::Printer(PrinterConfig config) : config_(std::move(config)) {
    devices_.push_back("disk0");
    if (config_.disk2)
        devices_.push_back("disk2");
}

Printer::~Printer() {
    if (gs_)
        kill("stopped");
    for (int fd : {listenFd_, logFd_, pjlFd_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool Printer::installSignalHandlers() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool Printer::start(std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string& root = config_.root;
    workDir_ = root + "/.emulator";
    for (const std::string& d : devices_)
        fs::create_directories(root + "/" + d, ec);
    fs::create_directories(workDir_ + "/tmp", ec);
    if (ec) {
        error = "cannot create folders under " + root + ": " + ec.message();
        return false;
    }
    fs::permissions(workDir_, fs::perms::owner_all, ec);
    if (!writeFile(workDir_ + "/prologue.ps", kPrologue)) {
        error = "cannot write " + workDir_ + "/prologue.ps";
        return false;
    }
    logFd_ =
        ::open((root + "/emulator.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    pjlFd_ = ::open((root + "/pjl.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd_ < 0 || pjlFd_ < 0) {
        error = "cannot open the logs in " + root;
        return false;
    }

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(config_.port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(config_.port) + ": " +
                std::strerror(errno);
        return false;
    }
    port_ = ntohs(addr.sin_port);
    log("listening on 127.0.0.1:" + std::to_string(port_));
    return true;
}

void Printer::serve() {
    while (!stop_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            log(std::string("poll: ") + std::strerror(errno));
            break;
        }
        if (fds[1].revents) {
            stop_ = true;
            break;
        }
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                serveConnection(fd);
        }
    }
    log("stopped");
}

void Printer::serveConnection(int fd) {
    conn_ = fd;
    answer_.clear();
    answerLost_ = !config_.twoWay;
    cut_ = false;
    JobStream stream(*this);
    std::string buffer(64 * 1024, '\0');
    std::int64_t received = 0;
    // A connection that stays silent this long outside a running job is dropped.
    const auto idle = std::chrono::seconds(config_.timeLimit);
    auto idleDeadline = Clock::now() + idle;
    while (!stop_) {
        bool running = gs_ && !gs_->gone;
        if (running && msUntil(gs_->deadline) == 0) {
            kill("time limit");
            idleDeadline = Clock::now() + idle;
            continue;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
        int timeout = msUntil(running ? gs_->deadline : idleDeadline);
        int ready = pollWithJob(fds, 2, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents) {
            stop_ = true;
            break;
        }
        if (ready == 0) {
            if (!running) {
                log("connection idle too long: closed");
                stream.finish();
                break;
            }
            kill("time limit");
            idleDeadline = Clock::now() + idle;
            continue;
        }
        if (fds[0].revents) {
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                if (gs_ && !gs_->gone) {
                    log(std::string("PRINTER ERROR: the link ") +
                        (n < 0 ? "broke (" + std::string(std::strerror(errno)) + ")"
                               : "was closed") +
                        " in the middle of a PostScript job; what arrived is run as if the job "
                        "ended there");
                }
                cut_ = true;
                stream.finish();
                break;
            }
            if (config_.dropAfter > 0 && received + n >= config_.dropAfter) {
                // The link fails: what arrived up to the limit is run, the sender is reset.
                n = static_cast<ssize_t>(config_.dropAfter - received);
                cut_ = true;
                answerLost_ = true;  // a reset link carries no answer
                stream.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
                log("PRINTER ERROR: the link failed after " + std::to_string(config_.dropAfter) +
                    " bytes of this connection; what arrived is run as if the job ended there");
                linger reset{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                stream.finish();
                break;
            }
            received += n;
            stream.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            idleDeadline = Clock::now() + idle;
        }
    }
    if (gs_)
        kill("stopped");
    gs_.reset();
    // The job has ended: the rest of its answer goes out, then the connection closes,
    // which ends the answer.
    flushAnswer();
    ::close(fd);
    conn_ = -1;
}

void Printer::pjlLine(std::string_view line) {
    appendAll(pjlFd_, std::string(line) + "\n");
}

void Printer::beginPostScript() {
    scanner_ = std::make_unique<PsStringScanner>([this](std::string_view s) {
        if (makeParentFolders(config_.root, devices_, s) < 0)
            log("refused to make folders for " + std::string(s));
    });
    oddDigit_ = false;
    heldBack_.clear();
    if (!startGhostscript())
        log("cannot start Ghostscript");
}

void Printer::postScript(std::string_view bytes) {
    if (!gs_ || gs_->gone || stop_)
        return;
    // Folders must exist before Ghostscript reads the names that need them.
    scanner_->feed(bytes);
    // Where the pairs of a run of hexadecimal data stand after these bytes: an unpaired
    // last digit (and the blanks after it) waits for the next bytes or the job's end.
    std::size_t oddAt = std::string_view::npos;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (isHexDigit(c)) {
            oddDigit_ = !oddDigit_;
            if (oddDigit_)
                oddAt = i;
        } else if (!isBlank(c)) {
            oddDigit_ = false;
        }
    }
    const bool hold = oddDigit_;
    if (hold && oddAt == std::string_view::npos && heldBack_.size() + bytes.size() <= kMaxOutput) {
        heldBack_ += bytes;  // blanks after a digit already held back
        return;
    }
    writeHeldBack();
    if (hold && oddAt != std::string_view::npos) {
        writeToGhostscript(bytes.substr(0, oddAt));
        heldBack_ = bytes.substr(oddAt);
    } else {
        writeToGhostscript(bytes);
    }
}

void Printer::writeHeldBack() {
    if (heldBack_.empty())
        return;
    std::string held;
    held.swap(heldBack_);
    if (gs_ && !gs_->gone && !stop_)
        writeToGhostscript(held);
}

void Printer::endPostScript() {
    if (!gs_)
        return;
    // At the job's own end a held-back digit is the job's last byte; when the link was cut,
    // its pair never arrived and the half byte is dropped.
    if (cut_)
        heldBack_.clear();
    writeHeldBack();
    if (!gs_->gone)
        finishGhostscript();
    gs_.reset();
    clearTemporaryFiles();
}

bool Printer::startGhostscript() {
    const std::string& root = config_.root;
    std::vector<std::string> args = {"gs",      "-q",        "-dSAFER",          "-dNODISPLAY",
                                     "-dBATCH", "-dNOPAUSE", "-sEmuRoot=" + root};
    if (!config_.disk2)
        args.push_back("-dEmuNoDisk2");
    if (!config_.cms)
        args.push_back("-dEmuNoCms");
    for (const std::string& d : devices_) {
        args.push_back("--permit-file-all=" + permitPattern(root + "/" + d) + "/*");
    }
    // Appending needs both read and write permission.
    const std::string cmsLog = permitPattern(root + "/cms.log");
    args.push_back("--permit-file-read=" + cmsLog);
    args.push_back("--permit-file-write=" + cmsLog);
    args.push_back(workDir_ + "/prologue.ps");
    args.push_back("-_");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string tmp = workDir_ + "/tmp";

    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
        return false;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        // A write past the file limit fails with EFBIG (a PostScript ioerror).
        ::signal(SIGXFSZ, SIG_IGN);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::setpgid(0, 0);
        rlimit fsize{static_cast<rlim_t>(config_.fileLimit),
                     static_cast<rlim_t>(config_.fileLimit)};
        ::setrlimit(RLIMIT_FSIZE, &fsize);
        rlim_t seconds = static_cast<rlim_t>(config_.timeLimit) + 5;
        rlimit cpu{seconds, seconds};
        ::setrlimit(RLIMIT_CPU, &cpu);
        // SAFER also opens $TMPDIR to the job: keep that inside the printer's folder.
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::unsetenv("GS_OPTIONS");
        ::unsetenv("GS_LIB");
        if (::chdir(tmp.c_str()) != 0)
            ::_exit(126);
        // The address-space limit comes last: nothing between it and exec may need memory
        // (an instrumented build maps memory on its own).
        rlimit as{static_cast<rlim_t>(config_.memoryLimit),
                  static_cast<rlim_t>(config_.memoryLimit)};
        ::setrlimit(RLIMIT_AS, &as);
        ::execvp("gs", argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return false;
    }
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    gs_ = std::make_unique<Ghostscript>();
    gs_->pid = pid;
    gs_->in = in[1];
    gs_->out = out[0];
    gs_->err = err[0];
    gs_->deadline = Clock::now() + std::chrono::seconds(config_.timeLimit);
    // The clock the kernel stamps files with.
    ::clock_gettime(CLOCK_REALTIME_COARSE, &gs_->started);
    gs_->fullBefore = filesAtTheLimitNow();
    return true;
}

void Printer::writeToGhostscript(std::string_view bytes) {
    while (!bytes.empty() && !gs_->gone && !stop_) {
        // A job that keeps reading is held to its time limit too.
        if (msUntil(gs_->deadline) == 0) {
            kill("time limit");
            return;
        }
        pollfd fds[2] = {{gs_->in, POLLOUT, 0}, {g_signalPipe[0], POLLIN, 0}};
        int ready = pollWithJob(fds, 2, msUntil(gs_->deadline));
        if (ready < 0 && errno != EINTR) {
            kill(std::string("poll: ") + std::strerror(errno));
            return;
        }
        if (fds[1].revents) {
            stop_ = true;
            return;
        }
        if (ready == 0) {
            kill("time limit");
            return;
        }
        if (gs_->gone)
            return;
        if (fds[0].revents & (POLLERR | POLLHUP)) {
            // Ghostscript stopped reading (the job ended or failed early): the
            // rest of the segment is skipped.
            finishGhostscript();
            return;
        }
        if (fds[0].revents & POLLOUT) {
            ssize_t n = ::write(gs_->in, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                finishGhostscript();
                return;
            }
        }
    }
}

void Printer::finishGhostscript() {
    if (gs_->in >= 0) {
        ::close(gs_->in);
        gs_->in = -1;
    }
    while (gs_->out >= 0 || gs_->err >= 0) {
        pollfd fds[1] = {{g_signalPipe[0], POLLIN, 0}};
        int ready = pollWithJob(fds, 1, msUntil(gs_->deadline));
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            stop_ = true;
            kill("stopped");
            return;
        }
        if (ready == 0) {
            kill("time limit");
            return;
        }
    }
    // Its output is closed, so Ghostscript is on its way out; the deadline still
    // holds for one that closed its output and kept going.
    while (true) {
        int status = 0;
        pid_t r = ::waitpid(gs_->pid, &status, WNOHANG);
        if (r == gs_->pid || (r < 0 && errno != EINTR)) {
            std::string how = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                : "signal " + std::to_string(WTERMSIG(status));
            closeGhostscript(how);
            return;
        }
        if (msUntil(gs_->deadline) == 0) {
            kill("time limit");
            return;
        }
        pollfd sig{g_signalPipe[0], POLLIN, 0};
        if (::poll(&sig, 1, 20) > 0) {
            stop_ = true;
            kill("stopped");
            return;
        }
    }
}

void Printer::drainOutput() {
    char buffer[8192];
    for (int* fd : {&gs_->out, &gs_->err}) {
        const bool answers = fd == &gs_->out && config_.twoWay;
        while (*fd >= 0 && !(answers && !answerLost_ && answer_.size() >= kAnswerRoom)) {
            ssize_t n = ::read(*fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;  // EAGAIN: nothing more for now
            if (n == 0) {
                ::close(*fd);
                *fd = -1;
                break;
            }
            const std::string_view bytes(buffer, static_cast<std::size_t>(n));
            const auto keepHead = [&](std::string& head) {
                head.append(bytes.substr(0, kMaxOutput - std::min(kMaxOutput, head.size())));
            };
            if (fd == &gs_->err) {
                keepHead(gs_->output);
                continue;
            }
            if (answers) {
                gs_->answered += n;
                if (!answerLost_)
                    answer_ += bytes;
            } else {
                keepHead(gs_->printed);
            }
            gs_->answerTail += bytes;
            if (gs_->answerTail.size() > 2 * kAnswerTail)
                gs_->answerTail.erase(0, gs_->answerTail.size() - kAnswerTail);
        }
    }
    sendAnswer();
}

void Printer::sendAnswer() {
    while (!answer_.empty() && !answerLost_ && conn_ >= 0) {
        ssize_t n = ::send(conn_, answer_.data(), answer_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            // The peer is gone: what the job still prints goes nowhere, as on a printer.
            answerLost_ = true;
            answer_.clear();
            return;
        }
        answer_.erase(0, static_cast<std::size_t>(n));
    }
}

// Polls fds together with the job's output and, while an answer waits, the connection's
// room for it; moves what is ready, then reports poll's result with fds' events filled in.
int Printer::pollWithJob(pollfd* fds, int n, int timeout) {
    pollfd all[6];
    int count = 0;
    for (; count < n && count < 3; ++count)
        all[count] = fds[count];
    int jobFrom = count;
    if (gs_) {
        if (gs_->out >= 0 && (answerLost_ || answer_.size() < kAnswerRoom))
            all[count++] = {gs_->out, POLLIN, 0};
        if (gs_->err >= 0)
            all[count++] = {gs_->err, POLLIN, 0};
    }
    int jobTo = count;
    if (!answer_.empty() && !answerLost_ && conn_ >= 0)
        all[count++] = {conn_, POLLOUT, 0};
    int ready = ::poll(all, static_cast<nfds_t>(count), timeout);
    if (ready > 0) {
        bool output = false;
        for (int i = jobFrom; i < jobTo; ++i)
            output = output || all[i].revents != 0;
        if (output)
            drainOutput();
        else
            sendAnswer();
    }
    for (int i = 0; i < n; ++i)
        fds[i].revents = all[i].revents;
    return ready;
}

void Printer::flushAnswer() {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(config_.timeLimit);
    while (!answer_.empty() && !answerLost_ && !stop_) {
        pollfd fds[2] = {{conn_, POLLOUT, 0}, {g_signalPipe[0], POLLIN, 0}};
        int ready = ::poll(fds, 2, msUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (fds[1].revents)
            stop_ = true;
        if (ready <= 0 || fds[1].revents) {
            log("the peer did not take the answer: " + std::to_string(answer_.size()) +
                " bytes dropped");
            break;
        }
        sendAnswer();
    }
    answer_.clear();
}

void Printer::kill(const std::string& why) {
    if (!gs_ || gs_->gone)
        return;
    ::kill(gs_->pid, SIGKILL);
    int status;
    while (::waitpid(gs_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    closeGhostscript("killed: " + why);
}

void Printer::closeGhostscript(const std::string& how) {
    for (int* fd : {&gs_->in, &gs_->out, &gs_->err}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    gs_->gone = true;
    std::string entry = "job " + how;
    if (gs_->answered > 0)
        entry += "; answered " + std::to_string(gs_->answered) + " bytes";
    for (const std::string* text : {&gs_->printed, &gs_->output}) {
        if (!text->empty())
            entry += "\n" + *text;
    }
    log(entry);
    // What a one-way printer keeps to itself: the spooler has long called the job complete.
    // (A two-way printer also sends its error report back with the answer.)
    std::string error = postScriptError(gs_->answerTail);
    if (error.empty())
        error = postScriptError(gs_->printed + gs_->output);
    const std::vector<std::string> full = filesAtTheLimit();
    for (const std::string& file : full) {
        log("PRINTER ERROR: disk full: " + file + " stopped at " +
            std::to_string(config_.fileLimit) +
            " bytes (the limit of one file); the rest of "
            "the job's data was lost");
    }
    // The write that found the disk full also ends the job, with an I/O error or by the
    // file-size signal depending on how the system stops the write: one failure, said once.
    if (!full.empty())
        return;
    if (!error.empty()) {
        log("PRINTER ERROR: PostScript error " + error + "; the rest of the job was skipped");
    } else if (how.starts_with("killed")) {
        log("PRINTER ERROR: job " + how);
    }
}

// Files this job filled up to the limit of one file: the printer's disk was full for them.
std::vector<std::string> Printer::filesAtTheLimit() const {
    std::vector<std::string> full;
    for (const auto& [name, modified] : filesAtTheLimitNow()) {
        const bool written =
            modified.tv_sec > gs_->started.tv_sec ||
            (modified.tv_sec == gs_->started.tv_sec && modified.tv_nsec >= gs_->started.tv_nsec);
        const auto before = gs_->fullBefore.find(name);
        const bool earlier = before != gs_->fullBefore.end() &&
                             before->second.tv_sec == modified.tv_sec &&
                             before->second.tv_nsec == modified.tv_nsec;
        if (written && !earlier)
            full.push_back(name);
    }
    return full;
}

std::map<std::string, timespec> Printer::filesAtTheLimitNow() const {
    namespace fs = std::filesystem;
    std::map<std::string, timespec> full;
    for (const std::string& device : devices_) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(config_.root + "/" + device, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            struct stat st;
            if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_size >= config_.fileLimit) {
                full["%" + device + "%" +
                     fs::relative(it->path(), config_.root + "/" + device).string()] = st.st_mtim;
            }
        }
    }
    return full;
}

void Printer::clearTemporaryFiles() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(workDir_ + "/tmp", ec)) {
        std::filesystem::remove_all(e.path(), ec);
    }
}

void Printer::log(std::string_view text) {
    char stamp[32];
    time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    std::string line = stamp;
    line += text;
    if (line.back() != '\n')
        line += '\n';
    appendAll(logFd_, line);
}

int Printer::msUntil(Clock::time_point t) const {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
}

}  // namespace orv::emu
