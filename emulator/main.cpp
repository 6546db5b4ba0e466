// printer-emulator: a PostScript printer with file devices and colour management,
// listening on 127.0.0.1 (AppSocket), for tests and demonstrations.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "emulator/Printer.h"

namespace {

constexpr const char* kUsage =
    "usage: printer-emulator --root DIR [--port N] [--no-disk2] [--no-cms] [--one-way]\n"
    "                        [--time-limit SECONDS] [--file-limit BYTES]\n"
    "                        [--memory-limit BYTES] [--drop-after BYTES]\n"
    "Listens on 127.0.0.1:N (0 picks a free port) and prints the port on the first\n"
    "line of stdout. DIR/disk0 and DIR/disk2 are the printer's file devices;\n"
    "DIR/pjl.log, DIR/cms.log and DIR/emulator.log record what it did.\n"
    "What a job writes to %stdout goes back on its connection (--one-way: to the log).\n"
    "--drop-after BYTES: a failing link; each connection is reset after BYTES.\n";

// The whole text must be one base-10 number in [min, max]: "12k" fails at *end, overflow sets
// errno, and out is left untouched on failure.
bool parseNumber(const char* text, long long min, long long max, long long& out) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < min || v > max)
        return false;
    out = v;
    return true;
}

// Exit status 2 marks a usage error, apart from 1 for a failure at run time.
int usage(const std::string& problem) {
    std::fprintf(stderr, "printer-emulator: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    orv::emu::PrinterConfig config;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // value is null only for the last argument; the value-less flags are matched above the
        // null check, so they may come last.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long n = 0;
        if (arg == "--no-disk2") {
            config.disk2 = false;
        } else if (arg == "--no-cms") {
            config.cms = false;
        } else if (arg == "--one-way") {
            config.twoWay = false;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!value) {
            // Any option left here needs a value that is missing, or is unknown.
            return usage("unknown option or missing value: " + std::string(arg));
        } else if (arg == "--root") {
            config.root = value;
            ++i;
        } else if (arg == "--port" && parseNumber(value, 0, 65535, n)) {
            config.port = static_cast<int>(n);
            ++i;
        } else if (arg == "--time-limit" && parseNumber(value, 1, 86400, n)) {
            config.timeLimit = static_cast<int>(n);
            ++i;
        } else if (arg == "--file-limit" && parseNumber(value, 1, 1ll << 50, n)) {
            config.fileLimit = n;
            ++i;
        } else if (arg == "--drop-after" && parseNumber(value, 1, 1ll << 50, n)) {
            config.dropAfter = n;
            ++i;
        } else if (arg == "--memory-limit" && parseNumber(value, 64ll << 20, 1ll << 50, n)) {
            config.memoryLimit = n;
            ++i;
        } else {
            return usage("bad option: " + std::string(arg) + " " + value);
        }
    }
    if (config.root.empty())
        return usage("--root is required");

    std::error_code ec;
    // A failure to create is not checked here: canonical then fails on the missing folder and its
    // error is reported. canonical gives the absolute path PrinterConfig::root expects.
    std::filesystem::create_directories(config.root, ec);
    auto root = std::filesystem::canonical(config.root, ec);
    if (ec)
        return usage("cannot use " + config.root + ": " + ec.message());
    config.root = root.string();

    // Handlers must be in place before start(), as Printer requires.
    if (!orv::emu::Printer::installSignalHandlers()) {
        std::perror("printer-emulator");
        return 1;
    }
    orv::emu::Printer printer(config);
    std::string error;
    if (!printer.start(error)) {
        std::fprintf(stderr, "printer-emulator: %s\n", error.c_str());
        return 1;
    }
    // The port goes on the first line and is flushed at once, so a parent reading a pipe learns it
    // before serve() blocks; with --port 0 it is the port actually bound.
    std::printf("%d\n", printer.port());
    std::fflush(stdout);
    printer.serve();
    return 0;
}
