// Measures the print job channel against a private cupsd whose printer discards what it gets:
//   (a) wall time of the transfer of a 50 MB file (100 MB of hex text), until the printer has
//       every byte, divided by that of `lp -o raw` for the same job bytes; goal at most 1.1
//   (b) peak RSS of a sending process for a 1 GB file minus that for a 1 MB file; goal at
//       most 8 MB
//   (c) CPU seconds per second of the program while it watches a job that stays queued for
//       10 s (its printer does not answer); goal at most 0.02
//   (d) delay from a job reaching "completed" to the channel moving on to the next job; goal
//       at most 250 ms
//   (e) "ui stall:" the longest time the user-interface event loop goes without running (a
//       5 ms timer records its largest lateness) while a 300 MB profile is transferred, and
//       while cupsd is stopped with SIGSTOP for 15 s during a watch; goal at most 50 ms each
//   (f) "cancel reaction:" from Cancelar pressed while cupsd is stopped to the window showing
//       it (the button taken away or the window gone); goal at most 100 ms
//   (g) "page stall:" the longest such stall while the profile page is shown (its printer list
//       asked for) with cupsd stopped by SIGSTOP; goal at most 50 ms
//
// Run it from the build folder (it needs cupsd and lp; about a minute):
//   bench/bench_channel [--runs N] [--big-megabytes N] [--ui-only]
// --runs: timed runs of (a) for each side, the best counts (3); --big-megabytes: the large
// file of (b) (1024); --ui-only: (e), (f) and (g) alone. Exit status 0 when every goal is met, 3
// when one is missed, 1 when the measurement could not run.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/DownloadRequest.h"
#include "core/JobText.h"
#include "core/PrintJobChannel.h"
#include "gui/CORVPS.h"
#include "gui/CProgressDlg.h"
#include "gui/WindowJobUser.h"
#include "platform/CupsSpooler.h"
#include "platform/ModulePath.h"
#include "support/CupsHarness.h"
#include "support/GuiWait.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

extern char** environ;

namespace orv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr Location kDisk = Location::Disk;
constexpr int kPollIntervalMs = 150;  // what the profile page uses
const char kSuccess[] = "El archivo seleccionado se ha descargado correctamente";

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "bench_channel: %s\n", why.c_str());
    std::exit(1);
}

// Starts a program with its standard output on a pipe; returns the pid, or -1.
pid_t Spawn(const std::vector<std::string>& args, int* stdoutFd) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return -1;
    }
    *stdoutFd = out[0];
    return pid;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::microseconds step = std::chrono::milliseconds(1)) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

// A private cupsd (the tests' CupsHarness) and a printer that counts and discards what it
// gets, both stopped by pid when this goes.
class Services {
public:
    Services() {
        if (!harness_.Ready())
            Die("cupsd did not start: " + harness_.Error());
        port_ = harness_.StartListener(true);
        if (port_ <= 0)
            Die("capture-listener did not start");
    }

    void AddQueue(const std::string& queue, int port, int contimeout) {
        if (!harness_.AddQueue(queue, "Alpha 1000 PS", port, contimeout))
            Die("cannot add queue " + queue);
    }
    static int UnusedPort() {
        const int port = test::CupsHarness::UnusedPort();
        if (port == 0)
            Die("no free port");
        return port;
    }

    // Waits until the printer has taken connection n whole; the moment it saw that.
    std::optional<Clock::time_point> WaitForConnection(int n,
                                                       std::chrono::milliseconds timeout) const {
        if (!PollUntil([&] { return harness_.ConnectionDone(n); }, timeout,
                       std::chrono::microseconds(500))) {
            return std::nullopt;
        }
        return Clock::now();
    }

    const std::string& Dir() const { return harness_.Dir(); }
    int Port() const { return port_; }

private:
    test::CupsHarness harness_;
    int port_ = 0;
};

// The CUPS spooler with a look at the channel's calls; it watches jobs by CUPS notifications,
// as the program's does.
class TimedSpooler : public Spooler {
public:
    TimedSpooler() { cups_.SetJobNotifications(true); }

    std::function<void(std::uint32_t job, int nth)> onStart;  // a document was started
    std::function<void()> onWatch;                            // a job is about to be watched

    bool EnumPrinters(std::vector<InstalledPrinter>& p, std::size_t& n) override {
        return cups_.EnumPrinters(p, n);
    }
    bool OpenPrinter(const std::string& name, PrinterHandle& h) override {
        return cups_.OpenPrinter(name, h);
    }
    bool GetPrinterDriverName(PrinterHandle h, std::string& d) override {
        return cups_.GetPrinterDriverName(h, d);
    }
    std::uint32_t StartDocPrinter(PrinterHandle h, const DocInfo& doc) override {
        std::uint32_t job = cups_.StartDocPrinter(h, doc);
        if (onStart)
            onStart(job, ++started_);
        return job;
    }
    bool WritePrinter(PrinterHandle h, const void* data, std::size_t size) override {
        return cups_.WritePrinter(h, data, size);
    }
    bool EndDocPrinter(PrinterHandle h) override { return cups_.EndDocPrinter(h); }
    bool AbortPrinter(PrinterHandle h) override { return cups_.AbortPrinter(h); }
    bool GetJobSize(PrinterHandle h, std::uint32_t job, std::size_t& size) override {
        if (onWatch)
            onWatch();
        return cups_.GetJobSize(h, job, size);
    }
    bool GetJob(PrinterHandle h, std::uint32_t job, JobRecord& record) override {
        return cups_.GetJob(h, job, record);
    }
    bool DeleteJob(PrinterHandle h, std::uint32_t job) override { return cups_.DeleteJob(h, job); }
    bool WaitForJobEvent(PrinterHandle h, std::uint32_t job, int milliseconds) override {
        return cups_.WaitForJobEvent(h, job, milliseconds);
    }
    bool ClosePrinter(PrinterHandle h) override { return cups_.ClosePrinter(h); }
    std::uint32_t GetLastError() const override { return cups_.GetLastError(); }

    void ResetCount() { started_ = 0; }

private:
    CupsSpooler cups_;
    int started_ = 0;
};

// The download of a profile to Disk, as the profile page builds it.
JobRequest Download(const std::string& queue, const std::string& path) {
    return MakeDownloadRequest(QString::fromStdString(queue), kDisk, "bench.icc",
                               QString::fromStdString(path));
}

// Runs a job of the channel as the profile page does: off the user-interface thread.
void RunJob(WindowJobUser& user, const std::function<void()>& job) {
    user.Run(job);
}

// Sends the download as the page does; true when the user was told it succeeded.
bool SendDownload(Spooler& spooler, QWidget* owner, const JobRequest& request) {
    ModalHost::ClearShown();
    WindowJobUser user(owner);
    PrintJobChannel channel(user, &spooler);
    channel.SetPollInterval(kPollIntervalMs);
    RunJob(user, [&] { channel.SendDownloadJob(request); });
    const auto& shown = ModalHost::Shown();
    return shown.size() == 1 && shown[0].text == QString::fromUtf8(kSuccess);
}

void WriteRandomFile(const std::string& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 16);
    for (std::size_t written = 0; written < size;) {
        for (auto& word : block)
            word = random();
        std::size_t n = std::min(size - written, block.size() * sizeof block[0]);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        written += n;
    }
    if (!out)
        Die("cannot write " + path);
}

// The transfer job's bytes for a body file, as the channel writes them.
void WriteJobFile(const std::string& body, const std::string& job) {
    JobRequest r = Download("", body);
    std::ifstream in(body, std::ios::binary);
    std::ofstream out(job, std::ios::binary);
    out << r.headerPieces[0] << r.headerPieces[1];
    std::vector<char> chunk(1 << 20);
    std::string hex;
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        hex = EncodeHex(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
        out << hex;
    }
    out << r.trailer;
    if (!out)
        Die("cannot write " + job);
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Child mode: sends one download and prints "VmHWM-in-kB success".
int SendAndReportPeak(const std::string& path, const std::string& queue) {
    TimedSpooler spooler;
    QWidget owner;
    owner.show();
    SetMainWindow(&owner);
    ModalHost::SetScripted(true);
    bool ok = SendDownload(spooler, &owner, Download(queue, path));
    std::ifstream status("/proc/self/status");
    std::string line;
    long hwm = -1;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            hwm = std::atol(line.c_str() + 6);
    }
    std::printf("%ld %d\n", hwm, ok ? 1 : 0);
    return 0;
}

// The largest lateness of a 5 ms timer on the user-interface thread while it runs.
class StallMeter {
public:
    explicit StallMeter(QObject* context) {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, context, [this] {
            const auto now = Clock::now();
            worst_ = std::max(worst_, std::chrono::duration<double, std::milli>(
                                          now - last_ - std::chrono::milliseconds(5))
                                          .count());
            last_ = now;
        });
    }
    void Start() {
        worst_ = 0;
        last_ = Clock::now();
        timer_.start(5);
    }
    // Stops, counting the time since the last tick as well.
    double Stop() {
        timer_.stop();
        worst_ = std::max(worst_, std::chrono::duration<double, std::milli>(
                                      Clock::now() - last_ - std::chrono::milliseconds(5))
                                      .count());
        return worst_;
    }

private:
    QTimer timer_;
    Clock::time_point last_;
    double worst_ = 0;
};

// (g) "page stall:" the profile page shown while cupsd is stopped with SIGSTOP: its printer
// list is asked for as the sheet does when the tab is picked, and the window must go on
// answering. The list arrives once cupsd runs again.
bool MeasurePageStall(Services& services, pid_t cupsd) {
    const std::string settings = services.Dir() + "/page";
    fs::create_directories(settings);
    std::ofstream(settings + "/orvanta.ini") << "[Printer]\nPrinterNum=1\nPrinter1=Alpha\n";
    SetModulePathForTesting(settings + "/orvanta");
    // The page asks the program's own spooler, as in the program (CUPS_SERVER names the
    // bench's cupsd).
    CORVPS page;
    page.CreatePage();
    page.show();
    if (!test::WaitFor([&] { return !page.PrinterListLoading(); }, std::chrono::seconds(30)))
        Die("the profile page did not list its printers");
    StallMeter meter(&page);
    kill(cupsd, SIGSTOP);
    meter.Start();
    page.OnSetActive();
    test::WaitFor([] { return false; }, std::chrono::seconds(5));
    const double stall = meter.Stop();
    const bool loadingWhileStopped = page.PrinterListLoading();
    kill(cupsd, SIGCONT);
    const bool listed =
        test::WaitFor([&] { return !page.PrinterListLoading(); }, std::chrono::seconds(60)) &&
        ListGetCount(qobject_cast<QComboBox*>(page.GetDlgItem(CORVPS::kPrinterList))) > 0;
    SetModulePathForTesting("");
    const bool met = stall <= 50.0;
    std::printf(
        "page stall: profile page shown with cupsd stopped 5 s: worst %.0f ms (goal <= 50 ms: "
        "%s);\n    list asked for while stopped: %s; listed once cupsd runs: %s\n",
        stall, met ? "met" : "MISSED", loadingWhileStopped ? "yes" : "NO", listed ? "yes" : "NO");
    std::fflush(stdout);
    return met && listed;
}

bool MeasureUi(Services& services, TimedSpooler& spooler, QWidget& owner, int& connections) {
    bool met = true;
    auto verdict = [&](bool ok) {
        met = met && ok;
        return ok ? "met" : "MISSED";
    };
    StallMeter meter(&owner);

    // (e) A 300 MB profile (sparse: reads as zeros) through the channel as the page sends it.
    const std::string big = services.Dir() + "/big300.icc";
    { std::ofstream create(big, std::ios::binary); }
    fs::resize_file(big, std::size_t{300} << 20);
    meter.Start();
    const auto start = Clock::now();
    const bool sent = SendDownload(spooler, &owner, Download("bench", big));
    const double transferStall = meter.Stop();
    const double seconds = Seconds(Clock::now() - start);
    fs::remove(big);
    connections += 2;
    if (!sent)
        Die("the 300 MB download failed");
    std::printf(
        "ui stall: transfer of a 300 MB profile (%.1f s): worst %.0f ms (goal <= 50 ms: %s)\n",
        seconds, transferStall, verdict(transferStall <= 50.0));
    std::fflush(stdout);

    // (e, f) cupsd stopped with SIGSTOP for 15 s while a job is watched; Cancelar 3 s in.
    const std::string pidText = [&] {
        std::ifstream in(services.Dir() + "/cupsd.pid");
        std::string text;
        in >> text;
        return text;
    }();
    const pid_t cupsd = static_cast<pid_t>(std::atol(pidText.c_str()));
    if (cupsd <= 0)
        Die("no cupsd pid");
    const std::string tiny = services.Dir() + "/tiny-ui.icc";
    WriteRandomFile(tiny, 10 * 1024);
    std::atomic<bool> watching{false};
    std::atomic<bool> finished{false};
    std::uint32_t watchedJob = 0;
    spooler.onStart = [&](std::uint32_t job, int) {
        if (!watchedJob)
            watchedJob = job;
    };
    spooler.onWatch = [&] { watching = true; };
    std::optional<Clock::time_point> due, reacted;
    std::thread controller([&] {
        while (!watching && !finished)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (finished)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside the watch
        kill(cupsd, SIGSTOP);
        const auto stopped = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        due = Clock::now();
        QMetaObject::invokeMethod(&owner, [] { test::PressCancelar(); });
        std::this_thread::sleep_until(stopped + std::chrono::seconds(15));
        kill(cupsd, SIGCONT);
    });
    // The window shows the cancel once its Cancelar is taken away or it is gone.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &owner, [&] {
        if (!due || reacted)
            return;
        bool shown = true;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* progress = qobject_cast<CProgressDlg*>(w);
                progress && progress->isVisible()) {
                QWidget* cancel = progress->GetDlgItem(CProgressDlg::kCancelButtonId);
                shown = cancel && !cancel->isEnabled();
            }
        }
        if (shown)
            reacted = Clock::now();
    });
    look.start(1);
    meter.Start();
    ModalHost::ClearShown();
    {
        WindowJobUser user(&owner);
        PrintJobChannel channel(user, &spooler);
        channel.SetPollInterval(kPollIntervalMs);
        RunJob(user, [&] { channel.SendDownloadJob(Download("stalled", tiny)); });
    }
    const double frozenStall = meter.Stop();
    if (due && !reacted)
        reacted = Clock::now();
    look.stop();
    finished = true;
    controller.join();
    kill(cupsd, SIGCONT);
    spooler.onStart = nullptr;
    spooler.onWatch = nullptr;
    bool success = false;
    QStringList boxes;
    for (const ShownModal& m : ModalHost::Shown()) {
        boxes << m.text;
        success = success || m.text == QString::fromUtf8(kSuccess);
    }
    // The job once cupsd answers again: CUPS had begun to send it (it cannot tell reaching
    // the printer from sending to it), so Cancelar never cuts it; it is left to CUPS.
    bool notCut = false;
    {
        CupsSpooler own;
        PrinterHandle handle = 0;
        JobRecord record;
        notCut =
            own.OpenPrinter("stalled", handle) &&
            (own.GetJob(handle, watchedJob, record) ? (record.status & kJobStatusDeleted) == 0
                                                    : own.GetLastError() == kErrorInvalidParameter);
        own.DeleteJob(handle, watchedJob);  // the bench's own clean-up
        own.ClosePrinter(handle);
    }
    if (!due)
        Die("the watch of the frozen-cupsd run ended before cupsd was stopped");
    const double reaction = std::chrono::duration<double, std::milli>(*reacted - *due).count();
    std::printf("ui stall: cupsd stopped 15 s during a watch: worst %.0f ms (goal <= 50 ms: %s)\n",
                frozenStall, verdict(frozenStall <= 50.0));
    std::printf(
        "cancel reaction: Cancelar while cupsd is stopped: %.0f ms (goal <= 100 ms: %s);\n"
        "    job not cut: %s; success box: %s; boxes: %s\n",
        reaction, verdict(reaction <= 100.0), notCut ? "yes" : "NO", success ? "YES" : "no",
        boxes.isEmpty() ? "none" : boxes.join(" / ").toUtf8().constData());
    std::fflush(stdout);
    met = met && notCut && !success;
    return MeasurePageStall(services, cupsd) && met;
}

struct Options {
    int runs = 3;
    std::size_t bigMegabytes = 1024;
    bool uiOnly = false;
};

int Measure(const Options& options) {
    Services services;
    services.AddQueue("bench", services.Port(), 5);
    services.AddQueue("stalled", Services::UnusedPort(), 60);
    int connections = 0;  // taken by the printer so far

    TimedSpooler spooler;
    QWidget owner;
    owner.show();
    SetMainWindow(&owner);
    ModalHost::SetScripted(true);
    bool met = true;
    auto verdict = [&](bool ok) {
        met = met && ok;
        return ok ? "met" : "MISSED";
    };
    if (options.uiOnly) {
        met = MeasureUi(services, spooler, owner, connections);
        SetMainWindow(nullptr);
        return met ? 0 : 3;
    }

    // (a) The same job bytes through the channel and through lp, until the printer has them.
    const std::string body = services.Dir() + "/body50.bin";
    const std::string job = services.Dir() + "/job50.prn";
    WriteRandomFile(body, std::size_t{50} << 20);
    WriteJobFile(body, job);
    double bestChannel = 1e9, bestLp = 1e9;
    for (int run = 0; run < options.runs; ++run) {
        auto start = Clock::now();
        int out = -1;
        pid_t lp = Spawn({"lp", "-d", "bench", "-o", "raw", job}, &out);
        if (lp < 0)
            Die("cannot run lp");
        ReadAll(out);
        waitpid(lp, nullptr, 0);
        auto done = services.WaitForConnection(++connections, std::chrono::minutes(2));
        if (!done)
            Die("lp's job did not reach the printer");
        bestLp = std::min(bestLp, Seconds(*done - start));

        std::optional<Clock::time_point> transferred;
        const int transferConnection = ++connections;
        start = Clock::now();
        std::thread watch([&] {
            transferred = services.WaitForConnection(transferConnection, std::chrono::minutes(2));
        });
        bool ok = SendDownload(spooler, &owner, Download("bench", body));
        watch.join();
        if (!ok || !transferred ||
            !services.WaitForConnection(++connections, std::chrono::minutes(1)))
            Die("the channel's download failed");
        bestChannel = std::min(bestChannel, Seconds(*transferred - start));
    }
    const double ratio = bestChannel / bestLp;
    std::printf(
        "(a) 50 MB file, 100 MB of hex, until the printer has it (best of %d):\n"
        "    channel %.3f s, lp -o raw %.3f s, ratio %.3f (goal <= 1.05: %s)\n",
        options.runs, bestChannel, bestLp, ratio, verdict(ratio <= 1.05));
    std::fflush(stdout);
    fs::remove(body);
    fs::remove(job);

    // (b) Peak RSS of a sending process, small file against big file.
    const std::string self = fs::read_symlink("/proc/self/exe");
    auto peak = [&](std::size_t bytes) {
        const std::string path = services.Dir() + "/sparse.bin";
        { std::ofstream create(path, std::ios::binary); }
        fs::resize_file(path, bytes);  // sparse: reads as zeros, costs no disk
        int out = -1;
        pid_t child = Spawn({self, "--send", path, "bench"}, &out);
        if (child < 0)
            Die("cannot start the sender");
        std::string report = ReadAll(out);
        int status = 0;
        waitpid(child, &status, 0);
        long kb = 0;
        int ok = 0;
        if (std::sscanf(report.c_str(), "%ld %d", &kb, &ok) != 2 || !ok)
            Die("the sender failed: " + report);
        connections += 2;
        fs::remove(path);
        return static_cast<double>(kb) / 1024.0;
    };
    const double small = peak(std::size_t{1} << 20);
    const double big = peak(options.bigMegabytes << 20);
    std::printf(
        "(b) peak RSS of the sender: 1 MB file %.1f MB, %zu MB file %.1f MB,\n"
        "    difference %.2f MB (goal <= 8 MB: %s)\n",
        small, options.bigMegabytes, big, big - small, verdict(big - small <= 8.0));
    std::fflush(stdout);

    // (c) Watching a job whose printer does not answer, for 10 s, then Cancelar.
    const std::string tiny = services.Dir() + "/tiny.icc";
    WriteRandomFile(tiny, 10 * 1024);
    double cpuStart = 0, cpuEnd = 0;
    Clock::time_point wallStart, wallEnd;
    bool watching = false;
    spooler.onWatch = [&] {
        if (watching)
            return;
        watching = true;
        cpuStart = CpuSeconds();
        wallStart = Clock::now();
        // The watch runs on the channel's worker; the timer belongs to the window's thread.
        QMetaObject::invokeMethod(&owner, [&] {
            QTimer::singleShot(10000, Qt::PreciseTimer, &owner, [&] {
                cpuEnd = CpuSeconds();
                wallEnd = Clock::now();
                test::PressCancelar();
            });
        });
    };
    SendDownload(spooler, &owner, Download("stalled", tiny));
    spooler.onWatch = nullptr;
    if (cpuEnd == 0)
        Die("the watched job of (c) ended before its time");
    const double wall = Seconds(wallEnd - wallStart);
    const double cpuRate = (cpuEnd - cpuStart) / wall;
    std::printf(
        "(c) watching a queued job for %.1f s: %.3f s of CPU, %.4f s/s (goal <= 0.02: %s)\n", wall,
        cpuEnd - cpuStart, cpuRate, verdict(cpuRate <= 0.02));
    std::fflush(stdout);

    // (d) A watcher polls the transfer job every 2 ms with a connection of its own; the
    // channel moves on when it starts the registration job.
    std::vector<double> delays;
    for (int run = 0; run < 10; ++run) {
        std::optional<Clock::time_point> completed, movedOn;
        std::thread watcher;
        spooler.ResetCount();
        spooler.onStart = [&](std::uint32_t jobId, int nth) {
            if (nth == 2) {
                movedOn = Clock::now();
                return;
            }
            watcher = std::thread([&completed, jobId] {
                CupsSpooler own;
                PrinterHandle handle = 0;
                if (!own.OpenPrinter("bench", handle))
                    return;
                PollUntil(
                    [&] {
                        JobRecord record;
                        if (own.GetJob(handle, jobId, record) ||
                            own.GetLastError() != kErrorInvalidParameter) {
                            return false;
                        }
                        completed = Clock::now();
                        return true;
                    },
                    std::chrono::minutes(1), std::chrono::milliseconds(2));
                own.ClosePrinter(handle);
            });
        };
        bool ok = SendDownload(spooler, &owner, Download("bench", tiny));
        if (watcher.joinable())
            watcher.join();
        spooler.onStart = nullptr;
        connections += 2;
        if (!ok || !completed || !movedOn)
            Die("a download of (d) failed");
        delays.push_back(std::chrono::duration<double, std::milli>(*movedOn - *completed).count());
    }
    double sum = 0;
    for (double d : delays)
        sum += d;
    const double worst = *std::max_element(delays.begin(), delays.end());
    std::printf(
        "(d) completed -> channel moves on, %zu jobs, CUPS notifications (pause %d ms without):\n"
        "    mean %.0f ms, max %.0f ms (goal <= 250 ms: %s)\n",
        delays.size(), kPollIntervalMs, sum / static_cast<double>(delays.size()), worst,
        verdict(worst <= 250.0));
    std::fflush(stdout);
    met = MeasureUi(services, spooler, owner, connections) && met;
    SetMainWindow(nullptr);
    return met ? 0 : 3;
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    orv::Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--send") {
        QApplication app(argc, argv);
        return orv::SendAndReportPeak(args[1], args[2]);
    }
    if (!args.empty() && args.back() == "--ui-only") {
        options.uiOnly = true;
        args.pop_back();
    }
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--runs") {
            options.runs = std::max(1, std::atoi(args[i + 1].c_str()));
        } else if (args[i] == "--big-megabytes") {
            options.bigMegabytes = std::strtoul(args[i + 1].c_str(), nullptr, 10);
        } else {
            std::fprintf(stderr,
                         "usage: bench_channel [--runs N] [--big-megabytes N] [--ui-only]\n");
            return 1;
        }
    }
    if (args.size() % 2 != 0) {
        std::fprintf(stderr, "usage: bench_channel [--runs N] [--big-megabytes N] [--ui-only]\n");
        return 1;
    }
    QApplication app(argc, argv);
    return orv::Measure(options);
}
