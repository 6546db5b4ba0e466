// Measures orvanta-cli serving many printers at once, against scripts/demo-env's private cupsd
// with emulated printers of the Alpha 1000 model (each stores what it gets through Ghostscript):
//   (a) wall time of one 5 MB profile to 20 printers with --jobs 20, divided by that of the
//       same to 1 printer, in the same run; goal at most 2.0 (one after the other: about 20);
//       with the CPU each party used, and the same against printers that discard the bytes
//   (b) peak RSS of orvanta-cli sending it to 50 printers with --jobs 50, beside that for 1
//   (c) delay from a job reaching "completed" in cupsd to the channel's next step (the start
//       of the registration job), watching by CUPS notifications and by polling; goal at most
//       30 ms with notifications
//   (d) wall time of the profile to 1 printer with --verify size and --verify bytes (the
//       printer asked afterwards for the stored file's size, or its every byte), divided by
//       that with --verify none; goals at most 1.3 and 3.0
//   (e) wall time of `orvanta-cli list --all` over every printer of the demo (the 20 Fleet
//       printers and the demo's own); goal at most 2 s
//
// Run it from the build folder (needs cupsd and Ghostscript; about a minute):
//   bench/bench_fleet [--printers N] [--megabytes N] [--runs N]
// --printers: printers of (b) (50); --megabytes: the profile's size (5); --runs: timed runs
// of (a) for each side, the best counts (3). Exit status 0 when every goal is met, 3 when one
// is missed, 1 when the measurement could not run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/TerminalJobUser.h"
#include "core/DownloadRequest.h"
#include "core/LocationRules.h"
#include "core/PrintJobChannel.h"
#include "platform/CupsSpooler.h"
#include "support/CupsHarness.h"

extern char** environ;

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

// What Run started, stopped on every way out, also by Die.
std::vector<std::function<void()>> g_cleanups;

void CleanUp() {
    while (!g_cleanups.empty()) {
        std::function<void()> cleanup = std::move(g_cleanups.back());
        g_cleanups.pop_back();
        cleanup();
    }
}

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "bench_fleet: %s\n", why.c_str());
    CleanUp();
    std::exit(1);
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

struct Options {
    int printers = 50;
    int megabytes = 5;
    int runs = 3;
};

// The demo's cupsd and printers, stopped on every way out.
class Demo {
public:
    explicit Demo(int printers) {
        char name[] = "/tmp/orv-fleet-XXXXXX";
        if (!mkdtemp(name))
            Die("no temporary folder");
        dir_ = name;
        g_cleanups.push_back([dir = dir_] {
            test::RunCommand(std::string(ORVANTA_SOURCE_DIR "/scripts/demo-env stop ") + dir +
                             " >/dev/null 2>&1");
            test::RunCommand("rm -rf " + test::ShellQuote(dir));
        });
        setenv("ORVANTA_EMULATOR", ORVANTA_BINARY_DIR "/emulator/printer-emulator", 1);
        test::CommandResult started =
            test::RunCommand(std::string(ORVANTA_SOURCE_DIR "/scripts/demo-env start ") + dir_ +
                             " --printers " + std::to_string(printers) + " 2>/dev/null");
        const std::string line = started.output.substr(0, started.output.find('\n'));
        if (started.exitCode != 0 || line.rfind("CUPS_SERVER=", 0) != 0)
            Die("demo-env did not start");
        setenv("CUPS_SERVER", line.substr(12).c_str(), 1);
    }
    ~Demo() { CleanUp(); }

    // Adds a queue of the Alpha 1000 model whose printer takes the bytes and discards them.
    void AddDiscardingPrinter(const std::string& queue) {
        int port = 0;
        const pid_t pid =
            test::StartPortPrinter(ORVANTA_BINARY_DIR "/tests/capture-listener",
                                   {"--port", "0", "--dir", dir_ + "/" + queue, "--discard"}, port);
        if (pid <= 0)
            Die("capture-listener did not start");
        g_cleanups.push_back([pid] {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        });
        if (test::RunCommand(std::string(ORVANTA_SOURCE_DIR "/scripts/cups-harness add-queue ") +
                             dir_ + " " + queue + " 'Alpha 1000 PS' " + std::to_string(port) +
                             " >/dev/null 2>&1")
                .exitCode != 0)
            Die("cannot add the queue " + queue);
    }
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
};

void WriteRandomFile(const std::string& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937 random(7);
    std::string chunk(1 << 16, '\0');
    for (std::size_t written = 0; written < size; written += chunk.size()) {
        for (char& c : chunk)
            c = static_cast<char>(random() & 0xff);
        out.write(chunk.data(),
                  static_cast<std::streamsize>(std::min(chunk.size(), size - written)));
    }
}

std::string Queue(int n, const char* prefix = "Fleet_") {
    return prefix + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

// CPU seconds a process and its reaped children used so far (utime, stime, cutime, cstime).
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = stat.rfind(')');
    if (at == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    std::string field;
    for (char c : stat.substr(at + 2) + ' ') {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // Fields 14 to 17 of the file; the list starts at field 3.
    if (fields.size() < 15)
        return 0;
    double ticks = 0;
    for (int i = 11; i <= 14; ++i)
        ticks += std::atof(fields[static_cast<std::size_t>(i)].c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The CPU the demo's cupsd (with its backends) and its printers (with their Ghostscripts)
// have used.
struct ServiceCpu {
    double cupsd = 0;
    double printers = 0;
};

ServiceCpu MeasureServices(const std::string& dir) {
    ServiceCpu cpu;
    auto pidIn = [](const std::string& file) {
        std::ifstream in(file);
        pid_t pid = 0;
        in >> pid;
        return pid;
    };
    cpu.cupsd = ProcessCpuSeconds(pidIn(dir + "/cupsd.pid"));
    test::CommandResult list = test::RunCommand("ls " + test::ShellQuote(dir) + "/printers/*.pid");
    std::size_t start = 0;
    for (std::size_t end; (end = list.output.find('\n', start)) != std::string::npos;
         start = end + 1) {
        cpu.printers += ProcessCpuSeconds(pidIn(list.output.substr(start, end - start)));
    }
    return cpu;
}

struct CliRun {
    double seconds = 0;
    long peakKilobytes = 0;
    double cpuSeconds = 0;
    int exitCode = -1;
};

// orvanta-cli download of `file` to Fleet_01 .. Fleet_<printers>, all at once.
// `verify`: the --verify mode; nullptr: the default (size).
CliRun RunCli(const std::string& file, int printers, int jobs = 0, const char* prefix = "Fleet_",
              const char* verify = nullptr) {
    std::vector<std::string> args = {ORVANTA_BINARY_DIR "/orvanta-cli", "download", "--force",
                                     "--jobs", std::to_string(jobs ? jobs : printers)};
    if (verify) {
        args.push_back("--verify");
        args.push_back(verify);
    }
    for (int n = 1; n <= printers; ++n) {
        args.push_back("--printer");
        args.push_back(Queue(n, prefix));
    }
    args.push_back(file);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    CliRun run;
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        Die("cannot start orvanta-cli");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKilobytes = usage.ru_maxrss;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

CliRun BestOf(int runs, const std::string& file, int printers, const char* prefix = "Fleet_",
              const char* verify = nullptr) {
    std::optional<CliRun> best;
    if (runs <= 0)
        return CliRun{1e9, 0, 0, 0};
    for (int i = 0; i < runs; ++i) {
        CliRun run = RunCli(file, printers, 0, prefix, verify);
        if (run.exitCode != 0)
            Die("orvanta-cli failed to " + std::to_string(printers) + " printers");
        if (!best || run.seconds < best->seconds)
            best = run;
    }
    return *best;
}

// The CUPS spooler, noting when the channel starts its second document (the next step).
class NotingSpooler : public CupsSpooler {
public:
    std::optional<Clock::time_point> nextStep;
    std::function<void(std::uint32_t jobId)> onFirstJob;

    std::uint32_t StartDocPrinter(PrinterHandle handle, const DocInfo& doc) override {
        if (++started_ == 2)
            nextStep = Clock::now();
        std::uint32_t job = CupsSpooler::StartDocPrinter(handle, doc);
        if (started_ == 1 && job && onFirstJob)
            onFirstJob(job);
        return job;
    }

private:
    int started_ = 0;
};

// (c) for one way of watching: the delays of `count` downloads.
std::vector<double> CompletionDelays(bool notifications, const std::string& file, int count) {
    std::vector<double> delays;
    cli::Interruption never;
    for (int i = 0; i < count; ++i) {
        NotingSpooler spooler;
        spooler.SetJobNotifications(notifications);
        std::optional<Clock::time_point> completed;
        std::thread watcher;
        // A watcher of its own looks at the transfer job every 2 ms.
        spooler.onFirstJob = [&](std::uint32_t jobId) {
            watcher = std::thread([&completed, jobId] {
                CupsSpooler own;
                PrinterHandle handle = 0;
                if (!own.OpenPrinter(Queue(1), handle))
                    return;
                const Clock::time_point until = Clock::now() + std::chrono::minutes(1);
                while (Clock::now() < until) {
                    JobRecord record;
                    if (!own.GetJob(handle, jobId, record) &&
                        own.GetLastError() == kErrorInvalidParameter) {
                        completed = Clock::now();
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                own.ClosePrinter(handle);
            });
        };
        cli::TerminalJobUser user([](const QString&) {}, 60, never);
        PrintJobChannel channel(user, &spooler);
        channel.SetPollInterval(150);
        channel.SendDownloadJob(MakeDownloadRequest(QString::fromStdString(Queue(1)),
                                                    Location::Disk, "delay.icc",
                                                    QString::fromStdString(file)));
        if (watcher.joinable())
            watcher.join();
        if (!user.Succeeded() || !completed || !spooler.nextStep)
            Die("a download of (c) failed");
        delays.push_back(
            std::chrono::duration<double, std::milli>(*spooler.nextStep - *completed).count());
    }
    return delays;
}

int Run(const Options& options) {
    Demo demo(options.printers);
    const std::string file = demo.Dir() + "/fleet.icc";
    WriteRandomFile(file, static_cast<std::size_t>(options.megabytes) << 20);
    bool met = true;

    RunCli(file, 1);  // warm up: the first start of the emulators' Ghostscript
    const int fleet = std::min(20, options.printers);
    const CliRun one = BestOf(options.runs, file, 1);
    const ServiceCpu before = MeasureServices(demo.Dir());
    const CliRun twenty = BestOf(1, file, fleet);
    const ServiceCpu after = MeasureServices(demo.Dir());
    const CliRun more = BestOf(options.runs - 1, file, fleet);
    const double best = std::min(twenty.seconds, options.runs > 1 ? more.seconds : 1e9);
    const double ratio = best / one.seconds;
    met = met && ratio <= 2.0;
    std::printf(
        "(a) %d MB profile, best of %d: 1 printer %.3f s, %d printers with --jobs %d %.3f s\n"
        "    ratio %.2f (goal <= 2.0: %s)\n",
        options.megabytes, options.runs, one.seconds, fleet, fleet, best, ratio,
        Verdict(ratio <= 2.0));
    const double cli = twenty.cpuSeconds, cupsd = after.cupsd - before.cupsd,
                 printers = after.printers - before.printers;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf(
        "    CPU of one %d-printer run (%.3f s): orvanta-cli %.2f s, cupsd and its backends "
        "%.2f s,\n    the emulated printers (Ghostscript) %.2f s; on %ld cores that alone "
        "takes %.2f s\n",
        fleet, twenty.seconds, cli, cupsd, printers, cores,
        (cli + cupsd + printers) / static_cast<double>(cores));
    const CliRun sequential = RunCli(file, fleet, 1);
    if (sequential.exitCode != 0)
        Die("orvanta-cli failed with --jobs 1");
    std::printf(
        "    the same %d printers one after the other (--jobs 1): %.3f s, %.1f times "
        "the time with --jobs %d\n",
        fleet, sequential.seconds, sequential.seconds / best, fleet);
    std::fflush(stdout);

    {
        // The same where the printers only take the bytes, as printers elsewhere do: what is
        // left is orvanta-cli's and cupsd's work on this machine.
        for (int n = 1; n <= fleet; ++n)
            demo.AddDiscardingPrinter(Queue(n, "Sink_"));
        // They cannot be asked what they hold: nothing is asked.
        RunCli(file, 1, 0, "Sink_", "none");
        const CliRun sinkOne = BestOf(options.runs, file, 1, "Sink_", "none");
        const CliRun sinkAll = BestOf(options.runs, file, fleet, "Sink_", "none");
        std::printf(
            "    with printers that only take the bytes (no Ghostscript here): 1 printer "
            "%.3f s,\n    %d printers %.3f s, ratio %.2f\n",
            sinkOne.seconds, fleet, sinkAll.seconds, sinkAll.seconds / sinkOne.seconds);
        std::fflush(stdout);
    }

    const CliRun all = RunCli(file, options.printers);
    if (all.exitCode != 0)
        Die("orvanta-cli failed to all printers");
    std::printf(
        "(b) peak RSS of orvanta-cli: %.1f MB to 1 printer, %.1f MB to %d printers "
        "(--jobs %d, %.3f s)\n",
        one.peakKilobytes / 1024.0, all.peakKilobytes / 1024.0, options.printers, options.printers,
        all.seconds);
    std::fflush(stdout);

    const std::string small = demo.Dir() + "/small.icc";
    WriteRandomFile(small, 10 * 1024);
    for (bool notifications : {true, false}) {
        std::vector<double> delays = CompletionDelays(notifications, small, 10);
        std::sort(delays.begin(), delays.end());
        double sum = 0;
        for (double d : delays)
            sum += d;
        const double mean = sum / static_cast<double>(delays.size());
        const double worst = delays.back();
        if (notifications)
            met = met && worst <= 30.0;
        std::printf(
            "(c) completed -> next step, %zu jobs, %s: mean %.1f ms, median %.1f ms, "
            "max %.1f ms%s\n",
            delays.size(), notifications ? "CUPS notifications" : "polling every 150 ms", mean,
            delays[delays.size() / 2], worst,
            notifications ? (worst <= 30.0 ? " (goal <= 30 ms: met)" : " (goal <= 30 ms: MISSED)")
                          : "");
        std::fflush(stdout);
    }

    {
        const CliRun none = BestOf(options.runs, file, 1, "Fleet_", "none");
        const CliRun size = BestOf(options.runs, file, 1, "Fleet_", "size");
        const CliRun bytes = BestOf(options.runs, file, 1, "Fleet_", "bytes");
        const double sizeRatio = size.seconds / none.seconds;
        const double bytesRatio = bytes.seconds / none.seconds;
        met = met && sizeRatio <= 1.3 && bytesRatio <= 3.0;
        std::printf(
            "(d) %d MB profile to 1 printer, best of %d: --verify none %.3f s, size %.3f s "
            "(ratio %.2f, goal <= 1.3: %s),\n    bytes %.3f s (ratio %.2f, goal <= 3.0: %s)\n",
            options.megabytes, options.runs, none.seconds, size.seconds, sizeRatio,
            Verdict(sizeRatio <= 1.3), bytes.seconds, bytesRatio, Verdict(bytesRatio <= 3.0));
        std::fflush(stdout);
    }
    {
        // Every printer is asked what it holds, in parallel; the best of the runs counts.
        double best = 1e9;
        int lines = 0;
        for (int i = 0; i < options.runs; ++i) {
            const auto start = Clock::now();
            const test::CommandResult listed =
                test::RunCommand(ORVANTA_BINARY_DIR "/orvanta-cli list --all --jobs 32");
            best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
            lines = static_cast<int>(std::count(listed.output.begin(), listed.output.end(), '\n'));
        }
        met = met && best <= 2.0;
        std::printf("(e) list --all, %d files listed, best of %d: %.3f s (goal <= 2 s: %s)\n",
                    lines, options.runs, best, Verdict(best <= 2.0));
        std::fflush(stdout);
    }
    return met ? 0 : 3;
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
    orv::Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--printers" && value >= 20 && value <= 99)
            options.printers = value;
        else if (name == "--megabytes" && value > 0)
            options.megabytes = value;
        else if (name == "--runs" && value > 0)
            options.runs = value;
        else
            orv::Die("usage: bench_fleet [--printers 20..99] [--megabytes N] [--runs N]");
    }
    if (argc % 2 == 0)
        orv::Die("usage: bench_fleet [--printers 20..99] [--megabytes N] [--runs N]");
    return orv::Run(options);
}
