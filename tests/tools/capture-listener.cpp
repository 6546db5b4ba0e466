// capture-listener --port N|0 --dir DIR [--discard]
//
// A stand-in printer for spooler tests: listens on 127.0.0.1, takes connections one after
// another, and saves the bytes of connection n to DIR/conn-<n>.bin. When the peer closes,
// DIR/conn-<n>.done appears holding the byte count, so a test can wait for whole jobs.
// --discard counts the bytes without saving them (benchmarks). SIGTERM ends it cleanly.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Set only by OnSignal and read by WaitReadable and the accept loop; volatile sig_atomic_t lets
// the handler's store be seen by them.
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

// Loops until every byte is written, because write may take fewer bytes than asked or be
// interrupted with EINTR.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes a small file whole, under a temporary name first, so a watcher never reads it half
// written.
bool WriteFileAtomically(const std::string& path, const std::string& text) {
    // The temporary file sits beside the target, so rename replaces, for example, conn-3.done in
    // one step on the same file system.
    std::string tmp = path + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, text.data(), text.size());
    // close is checked even after a failed write; either failure returns false and no rename
    // happens.
    ok = close(fd) == 0 && ok;
    return ok && rename(tmp.c_str(), path.c_str()) == 0;
}

// Waits until fd is readable; false when SIGTERM arrived meanwhile.
bool WaitReadable(int fd) {
    while (!g_stop) {
        pollfd p{fd, POLLIN, 0};
        // The 200 ms timeout bounds how long a stop request goes unseen when no data arrives.
        int r = poll(&p, 1, 200);
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
    return false;
}

int Usage() {
    std::fprintf(stderr, "usage: capture-listener --port N|0 --dir DIR [--discard]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long port = -1;
    std::string dir;
    bool discard = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535)
                return Usage();
        } else if (arg == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (arg == "--discard") {
            discard = true;
        } else {
            return Usage();
        }
    }
    if (port < 0 || dir.empty())
        return Usage();

    // sa_flags stays zero, so there is no SA_RESTART: a signal can make poll, accept4 or read fail
    // with EINTR, which the loops retry after checking g_stop.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) {
        std::perror("socket");
        return 1;
    }
    int one = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(server, 16) != 0) {
        std::perror("bind/listen");
        return 1;
    }
    socklen_t len = sizeof addr;
    // With --port 0 the kernel picks the port. getsockname reads it back and it is flushed to
    // stdout, so a test can learn it before connecting.
    getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
    std::printf("%u\n", ntohs(addr.sin_port));
    std::fflush(stdout);

    std::vector<char> buffer(256 * 1024);
    // Connections are numbered from 1; the --n on EINTR or ECONNABORTED keeps the numbers free of
    // gaps.
    for (int n = 1; !g_stop; ++n) {
        if (!WaitReadable(server))
            break;
        int conn = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                --n;
                continue;
            }
            std::perror("accept");
            break;
        }
        std::string base = dir + "/conn-" + std::to_string(n);
        int out = -1;
        if (!discard) {
            out = open((base + ".bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out < 0) {
                std::perror("open");
                close(conn);
                break;
            }
        }
        unsigned long long total = 0;
        bool complete = false;
        // When a stop arrives mid-connection, complete stays false and no .done file is written,
        // so a waiting test does not take that partial job as whole.
        while (WaitReadable(conn)) {
            ssize_t got = read(conn, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                complete = true;
                break;
            }
            total += static_cast<unsigned long long>(got);
            if (out >= 0 && !WriteAll(out, buffer.data(), static_cast<size_t>(got))) {
                std::perror("write");
                break;
            }
        }
        close(conn);
        if (out >= 0)
            close(out);
        // The .done file holds the byte count and a newline, for example "1048576\n", and it is
        // counted under --discard too.
        if (complete)
            WriteFileAtomically(base + ".done", std::to_string(total) + "\n");
    }
    close(server);
    return 0;
}
