// Times EncodeHex against coreutils' `basenc --base16 -w0` on the same random bytes.
// Usage: bench_hex [megabytes=200] [repetitions=5]. Prints the best time of each and the ratio
// EncodeHex / basenc (below 1.0: EncodeHex is faster).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/JobText.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Wall seconds from `start` to now, on the monotonic clock so clock changes cannot skew a timing.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs basenc on `path` with its output thrown away; the wall time of the whole process.
double TimeBasenc(const std::string& path) {
    // Only stdout goes to /dev/null, so basenc still writes all its output but nothing reaches the
    // terminal; its stderr stays visible.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"basenc", "--base16", "-w0", path.c_str(), nullptr};
    // The clock starts before the spawn, so basenc's time includes starting the process and
    // reading the file, which the in-process EncodeHex timing does not.
    const auto start = Clock::now();
    pid_t pid = 0;
    // posix_spawnp looks basenc up on PATH; if it cannot be started the whole benchmark exits with
    // status 1.
    if (posix_spawnp(&pid, "basenc", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::perror("basenc");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The time is taken before the spawn actions are freed, so that cleanup is not counted.
    const double seconds = SecondsSince(start);
    posix_spawn_file_actions_destroy(&actions);
    // A nonzero exit or a death by signal also ends the benchmark, since a failed run's time would
    // mean nothing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "basenc failed\n");
        std::exit(1);
    }
    return seconds;
}

// basenc's text for a short file, to check both encoders agree before timing them.
std::string BasencOutput(const std::string& path) {
    // The path goes in single quotes for the shell that popen starts.
    const std::string command = "basenc --base16 -w0 '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    // Reads until fread returns 0; if popen failed the result is empty, and main then reports a
    // disagreement.
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    if (pipe) {
        pclose(pipe);
    }
    return out;
}

// True only when the file opened, every byte was written and fclose succeeded; fclose is still
// called after a short write.
bool WriteFile(const std::string& path, const unsigned char* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(data, 1, size, f) == size;
    return f && std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
    // Megabytes here are decimal (1,000,000 bytes), and the MB/s figures printed below use the
    // same unit.
    const std::size_t size = megabytes * 1000 * 1000;

    std::vector<unsigned char> input(size);
    std::mt19937_64 random(20240601);
    // Filled 8 bytes at a time; size is a multiple of 1,000,000 and so of 8, so every byte gets
    // written (200 MB: 25,000,000 words).
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(&input[i], &word, 8);
    }
    // Two hex characters per input byte, with no terminator.
    std::vector<char> output(2 * size);

    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_hex.XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        std::perror("mkstemp");
        return 1;
    }
    // Only the unique name is needed; WriteFile reopens the file by path.
    close(fd);

    // Checks correctness on at most the first 4096 bytes: both outputs must match byte for byte
    // before anything is timed.
    const std::size_t probe = std::min<std::size_t>(size, 4096);
    orv::EncodeHex(input.data(), probe, output.data());
    if (!WriteFile(path, input.data(), probe) ||
        BasencOutput(path) != std::string(output.data(), 2 * probe)) {
        std::fprintf(stderr, "EncodeHex and basenc disagree (or basenc is missing)\n");
        unlink(path.c_str());
        return 1;
    }
    // The same path is then overwritten with the full input for the timed basenc runs.
    if (!WriteFile(path, input.data(), size)) {
        std::perror("write");
        unlink(path.c_str());
        return 1;
    }

    double bestEncode = 1e9;
    double bestBasenc = 1e9;
    // The two encoders alternate within each repetition, and each keeps its own best time.
    for (int r = 0; r < repetitions; ++r) {
        const auto start = Clock::now();
        orv::EncodeHex(input.data(), size, output.data());
        bestEncode = std::min(bestEncode, SecondsSince(start));
        bestBasenc = std::min(bestBasenc, TimeBasenc(path));
    }
    unlink(path.c_str());

    // Keeps the encoder's work observable.
    unsigned checksum = 0;
    // Samples every 4099th character; 200 MB gives 400,000,000 characters and 97,585 samples.
    for (std::size_t i = 0; i < output.size(); i += 4099) {
        checksum += static_cast<unsigned char>(output[i]);
    }

    std::printf("input            %zu MB, best of %d\n", megabytes, repetitions);
    std::printf("EncodeHex        %8.1f ms  %7.0f MB/s\n", bestEncode * 1e3,
                megabytes / bestEncode);
    std::printf("basenc --base16  %8.1f ms  %7.0f MB/s\n", bestBasenc * 1e3,
                megabytes / bestBasenc);
    std::printf("ratio            %8.3f  (EncodeHex / basenc)\n", bestEncode / bestBasenc);
    std::printf("checksum         %u\n", checksum);
    return 0;
}
