// Times the printer query link against the printer emulator (two-way, on 127.0.0.1): a list
// of a folder of 20 files, a file's size, the read-back of a 5 MB file, and a list of 20
// printers at once (one thread each, as `orvanta-cli list --all` will ask them).
// Usage: bench_query [--runs N] [--megabytes N] [--printers N]. Prints the median and the
// worst time of each; exits with status 3 when the 20-printer list takes over 2 s.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/JobText.h"
#include "core/PrinterQuery.h"
#include "support/CupsHarness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// pid -1 and port 0 mean the emulator was not started.
struct Printer {
    pid_t pid = -1;
    int port = 0;
};

// Port 0 asks the emulator to pick a free port, which StartPortPrinter writes back into p.port;
// main treats a port still at 0 as a failed start.
Printer StartPrinter(const std::string& root) {
    Printer p;
    p.pid = orv::test::StartPortPrinter(ORVANTA_BINARY_DIR "/emulator/printer-emulator",
                                        {"--root", root, "--port", "0"}, p.port, root + ".err");
    return p;
}

// Skips printers that never started; SIGTERM is followed by waitpid so the emulator is reaped.
void StopPrinter(const Printer& p) {
    if (p.pid <= 0)
        return;
    ::kill(p.pid, SIGTERM);
    ::waitpid(p.pid, nullptr, 0);
}

// Creates missing parent folders; the temporary stream flushes and closes at the end of the
// statement.
void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The fixed seed makes every run write the same bytes.
std::string RandomBytes(std::size_t n) {
    std::mt19937_64 gen(42);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

// Runs `once` `runs` times; prints and returns the median.
double Measure(const char* what, int runs, const std::function<bool()>& once) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (!once()) {
            std::fprintf(stderr, "bench_query: %s failed\n", what);
            std::exit(1);
        }
        times.push_back(SecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("%-34s median %8.3f s   worst %8.3f s   (%d runs)\n", what, median, times.back(),
                runs);
    return median;
}

}  // namespace

// Options are read in name and value pairs; unknown names and a trailing lone argument are
// ignored, and values below 1 become 1.
int main(int argc, char** argv) {
    int runs = 10;
    int megabytes = 5;
    int printers = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--megabytes"))
            megabytes = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--printers"))
            printers = std::max(1, std::atoi(argv[i + 1]));
    }
    char pattern[] = "/tmp/orv-bench-query-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;

    std::vector<Printer> fleet;
    // Binary megabytes here: 5 gives 5,242,880 bytes.
    const std::string profile = RandomBytes(static_cast<std::size_t>(megabytes) << 20);
    for (int i = 0; i < printers; ++i) {
        // Not "p" + text: GCC 12 at -O3 warns of a false overlap (-Wrestrict) there.
        const fs::path root = work / std::string("p").append(std::to_string(i));
        // Each printer gets 20 files that are prefixes of the profile, from 1000 to 1703 bytes
        // (1000 + 37 × 19).
        for (int f = 0; f < 20; ++f)
            Write(root / "disk0/Downloaded_Profiles" / ("profile-" + std::to_string(f) + ".icc"),
                  profile.substr(0, 1000 + 37 * f));
        fleet.push_back(StartPrinter(root.string()));
        if (fleet.back().port == 0) {
            std::fprintf(stderr, "bench_query: the printer emulator did not start\n");
            return 1;
        }
    }
    // big.icc exists only on printer 0, which brings that folder to the 21 files the first measure
    // expects.
    Write(work / "p0/disk0/Downloaded_Profiles/big.icc", profile);

    orv::QueryLimits limits;
    limits.silence = std::chrono::seconds(30);
    limits.total = std::chrono::seconds(120);
    // The first three measures query printer 0 only.
    const orv::PrinterQuery first({"127.0.0.1", fleet[0].port}, limits);
    const orv::Location disk = orv::Location::Disk;

    Measure("list (21 files)", runs, [&] {
        const orv::QueryResult r = first.List(disk);
        return r.Answered() && r.answer.files.size() == 21;
    });
    // profile-3.icc holds 1000 + 37 × 3 = 1111 bytes, the size VerifySize must confirm.
    Measure("size of one file", runs, [&] {
        return orv::VerifySize(first.Size(disk, "profile-3.icc"), 1000 + 37 * 3).verdict ==
               orv::StoredVerdict::kIdentical;
    });
    const std::string bytesLabel = "read back " + std::to_string(megabytes) + " MB";
    Measure(bytesLabel.c_str(), runs, [&] {
        // The read-back limit is 64 MiB (64 << 20), and the answer must equal the profile byte for
        // byte.
        return orv::VerifyBytes(first.Bytes(disk, "big.icc", 64ll << 20), profile).verdict ==
               orv::StoredVerdict::kIdentical;
    });
    const std::string fleetLabel = "list of " + std::to_string(printers) + " printers at once";
    const double fleetTime = Measure(fleetLabel.c_str(), runs, [&] {
        // int rather than bool elements, so each thread writes its own element; the bits of a
        // std::vector<bool> may share storage.
        std::vector<int> ok(fleet.size(), 0);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < fleet.size(); ++i) {
            // Each thread builds its own PrinterQuery and captures its index by value.
            threads.emplace_back([&, i] {
                ok[i] =
                    orv::PrinterQuery({"127.0.0.1", fleet[i].port}, limits).List(disk).Answered();
            });
        }
        for (std::thread& t : threads)
            t.join();
        return std::all_of(ok.begin(), ok.end(), [](int v) { return v != 0; });
    });

    for (const Printer& p : fleet)
        StopPrinter(p);
    std::error_code ec;
    fs::remove_all(work, ec);
    // The 2 s goal is judged on the median, and only when at least 20 printers were listed;
    // smaller fleets always exit 0.
    if (printers >= 20 && fleetTime > 2.0) {
        std::printf("goal missed: a list of %d printers took over 2 s\n", printers);
        return 3;
    }
    return 0;
}
