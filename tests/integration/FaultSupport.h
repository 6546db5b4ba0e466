#pragma once
// Helpers shared by the fault and hostile-name tests: the printer emulator as a child process,
// a spooler that passes calls to CupsSpooler and can fail or act between them, and the job
// request the profile page builds for a download.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/DownloadRequest.h"
#include "core/JobRequest.h"
#include "core/JobText.h"
#include "platform/Spooler.h"
#include "support/CupsHarness.h"
#include "support/GuiWait.h"

namespace orv::test {

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// What a printer holds, short enough for a failure message: each path with its size.
inline std::string Summary(const std::map<std::string, std::string>& files) {
    std::string text = "{";
    for (const auto& [path, bytes] : files)
        text += " " + path + " (" + std::to_string(bytes.size()) + " bytes)";
    return text + " }";
}

// The printer emulator on 127.0.0.1 with its folder at `root`. Stopped by process id when
// the object goes.
class Emulator {
public:
    // `options`: more of the emulator's options, as "--drop-after", "N".
    explicit Emulator(std::string root, int port = 0, std::vector<std::string> options = {})
        : root_(std::move(root)), options_(std::move(options)) {
        Start(port);
    }

    // The printer's own log, where it names the failures it keeps to itself.
    std::string Log() const { return ReadAll(std::filesystem::path(root_) / "emulator.log"); }
    ~Emulator() { Stop(); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    int Port() const { return port_; }
    const std::string& Root() const { return root_; }

    // Starts it again on the port it had, with the same folder.
    bool Restart() {
        Stop();
        return Start(port_) != 0;
    }

    void Stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
    }

    // Every file on the printer's file devices (path under the root -> bytes).
    std::map<std::string, std::string> Files() const {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> files;
        for (const char* device : {"disk0", "disk2"}) {
            std::error_code ec;
            fs::path top = fs::path(root_) / device;
            for (auto it = fs::recursive_directory_iterator(top, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (it->is_regular_file())
                    files[fs::relative(it->path(), root_).string()] = ReadAll(it->path());
            }
        }
        return files;
    }

    // What the colour management recorded: "register PATH" and "unregister PATH" lines.
    std::string CmsLog() const { return ReadAll(std::filesystem::path(root_) / "cms.log"); }

private:
    int Start(int port) {
        std::vector<std::string> args = {"--root", root_, "--port", std::to_string(port)};
        args.insert(args.end(), options_.begin(), options_.end());
        const pid_t pid = StartPortPrinter(ORVANTA_BINARY_DIR "/emulator/printer-emulator", args,
                                           port_, root_ + ".err");
        if (pid > 0)
            pid_ = pid;
        return port_;
    }

    std::string root_;
    std::vector<std::string> options_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Passes every call to the spooler it wraps. `before` runs ahead of each call with the call's
// name and how many calls of that name there have been (from 1); the write numbered
// failWriteAt fails without reaching the wrapped spooler, as a broken connection would.
class FaultSpooler : public Spooler {
public:
    explicit FaultSpooler(Spooler& inner) : inner_(inner) {}

    std::function<void(std::string_view call, int n)> before;
    int failWriteAt = 0;

    int Count(const std::string& call) const {
        auto it = counts_.find(call);
        return it == counts_.end() ? 0 : it->second;
    }
    // The job IDs StartDocPrinter handed out, in order.
    const std::vector<std::uint32_t>& Jobs() const { return jobs_; }

    bool EnumPrinters(std::vector<InstalledPrinter>& printers, std::size_t& needed) override {
        Note("EnumPrinters");
        return inner_.EnumPrinters(printers, needed);
    }
    bool OpenPrinter(const std::string& name, PrinterHandle& handle) override {
        Note("OpenPrinter");
        return inner_.OpenPrinter(name, handle);
    }
    bool GetPrinterDriverName(PrinterHandle handle, std::string& driver) override {
        Note("GetPrinterDriverName");
        return inner_.GetPrinterDriverName(handle, driver);
    }
    std::uint32_t StartDocPrinter(PrinterHandle handle, const DocInfo& doc) override {
        Note("StartDocPrinter");
        std::uint32_t job = inner_.StartDocPrinter(handle, doc);
        if (job != 0)
            jobs_.push_back(job);
        return job;
    }
    bool WritePrinter(PrinterHandle handle, const void* data, std::size_t size) override {
        if (Note("WritePrinter") == failWriteAt) {
            failed_ = true;
            return false;
        }
        return inner_.WritePrinter(handle, data, size);
    }
    bool EndDocPrinter(PrinterHandle handle) override {
        Note("EndDocPrinter");
        return inner_.EndDocPrinter(handle);
    }
    bool AbortPrinter(PrinterHandle handle) override {
        Note("AbortPrinter");
        return inner_.AbortPrinter(handle);
    }
    bool GetJobSize(PrinterHandle handle, std::uint32_t job, std::size_t& size) override {
        Note("GetJobSize");
        return inner_.GetJobSize(handle, job, size);
    }
    bool GetJob(PrinterHandle handle, std::uint32_t job, JobRecord& record) override {
        Note("GetJob");
        return inner_.GetJob(handle, job, record);
    }
    bool DeleteJob(PrinterHandle handle, std::uint32_t job) override {
        Note("DeleteJob");
        return inner_.DeleteJob(handle, job);
    }
    bool ClosePrinter(PrinterHandle handle) override {
        Note("ClosePrinter");
        return inner_.ClosePrinter(handle);
    }
    bool GetPrinterDeviceUri(const std::string& name, std::string& uri) override {
        Note("GetPrinterDeviceUri");
        return inner_.GetPrinterDeviceUri(name, uri);
    }
    std::uint32_t GetLastError() const override {
        // The injected write failure is the last error until the next call that sets one.
        return failed_ ? kErrorGenFailure : inner_.GetLastError();
    }

private:
    int Note(const std::string& call) {
        int n = ++counts_[call];
        if (call != "WritePrinter" || n != failWriteAt)
            failed_ = false;
        if (before)
            before(call, n);
        return n;
    }

    Spooler& inner_;
    std::map<std::string, int> counts_;
    std::vector<std::uint32_t> jobs_;
    bool failed_ = false;
};

// The request the profile page hands to the channel for a download of `path` stored as
// `storeName`.
inline JobRequest DownloadRequest(const QString& printer, const std::string& storeName,
                                  const QString& path, Location location = Location::Disk) {
    return MakeDownloadRequest(printer, location, storeName, path);
}

}  // namespace orv::test
