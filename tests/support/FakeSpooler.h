#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Spooler.h"

namespace orv {

// A scripted spooler for tests. A test lists the printers, the status words each job shows
// and which calls fail; the fake records every document and every call.
//
// Documents are numbered from 1 in the order they were started. Each GetJob of a job takes
// the next word of that job's status sequence; once the sequence is used up (or the job was
// deleted, or its document aborted) the job has left the queue and GetJob fails with
// kErrorInvalidParameter. tests/integration/SpoolerContractTest keeps it in step with CUPS.
// Only scripted calls fail; the last error follows the rules of Spooler.
class FakeSpooler : public Spooler {
public:
    enum class Call {
        EnumPrinters,
        OpenPrinter,
        GetPrinterDriverName,
        StartDocPrinter,
        WritePrinter,
        EndDocPrinter,
        AbortPrinter,
        GetJobSize,
        GetJob,
        DeleteJob,
        ClosePrinter,
    };

    // Makes calls fail with an error. nth counts calls from 1 (0: every call); with a document
    // given, only the calls on that document count (StartDocPrinter: the start that would make
    // it), otherwise all calls of the kind do.
    struct Failure {
        Call call;
        std::uint32_t error = kErrorGenFailure;
        int nth = 0;
        int document = 0;
    };

    struct Document {
        PrinterHandle handle = 0;
        std::string printerName;
        DocInfo info;
        std::uint32_t jobId = 0;
        std::vector<std::string> writes;  // the bytes of each successful WritePrinter
        bool ended = false;               // EndDocPrinter was called on it
        bool aborted = false;             // AbortPrinter was called on it
        bool closedOpen = false;          // ClosePrinter found it open and finished it
        bool deleted = false;             // DeleteJob removed its job
        int fetches = 0;                  // GetJob calls for its job

        std::string Bytes() const;  // all writes, in order
    };

    static constexpr std::uint32_t kFirstJobId = 57;

    // --- script ---
    void AddPrinter(const std::string& name, const std::string& driverName);
    // The device-uri GetPrinterDeviceUri reports for a printer added before (none: it fails
    // with kErrorGenFailure, as for a spooler that does not say).
    void SetDeviceUri(const std::string& name, const std::string& deviceUri);
    // Enumeration fails with error and reports bytesNeeded.
    void FailEnumeration(std::size_t bytesNeeded, std::uint32_t error = kErrorInsufficientBuffer);
    // The status words of the job of document k (from 1), one per fetch.
    void SetJobStatuses(int document, std::vector<std::uint32_t> statuses);
    // For jobs without a sequence of their own; empty (the default): gone at the first fetch.
    void SetDefaultJobStatuses(std::vector<std::uint32_t> statuses);
    // After its sequence, the job of document k is not "completed" but unknown to the spooler
    // (its history is off, or it was restarted): fetches fail with kErrorJobUnknown.
    void ForgetJob(int document) { forgotten_.insert(document); }
    void Fail(const Failure& failure);
    // Called at the start of every GetJob with the job ID and the fetch number (from 1).
    void SetFetchHook(std::function<void(std::uint32_t jobId, int fetch)> hook);
    // Called at the start of every call with its kind and how many of that kind there have
    // been (from 1).
    void SetCallHook(std::function<void(Call call, int n)> hook);

    // --- records ---
    const std::vector<Document>& Documents() const { return documents_; }
    const Document& Doc(int k) const { return documents_.at(static_cast<std::size_t>(k - 1)); }
    int Calls(Call call) const { return calls_[static_cast<std::size_t>(call)]; }
    int OpenHandles() const { return static_cast<int>(handles_.size()); }
    std::vector<std::string> OpenedPrinters() const { return opened_; }

    // --- Spooler ---
    bool EnumPrinters(std::vector<InstalledPrinter>& printers, std::size_t& bytesNeeded) override;
    bool OpenPrinter(const std::string& printerName, PrinterHandle& handle) override;
    bool GetPrinterDriverName(PrinterHandle handle, std::string& driverName) override;
    std::uint32_t StartDocPrinter(PrinterHandle handle, const DocInfo& doc) override;
    bool WritePrinter(PrinterHandle handle, const void* data, std::size_t size) override;
    bool EndDocPrinter(PrinterHandle handle) override;
    bool AbortPrinter(PrinterHandle handle) override;
    bool GetJobSize(PrinterHandle handle, std::uint32_t jobId, std::size_t& sizeNeeded) override;
    bool GetJob(PrinterHandle handle, std::uint32_t jobId, JobRecord& record) override;
    bool DeleteJob(PrinterHandle handle, std::uint32_t jobId) override;
    bool ClosePrinter(PrinterHandle handle) override;
    bool GetPrinterDeviceUri(const std::string& printerName, std::string& deviceUri) override;
    std::uint32_t GetLastError() const override { return lastError_; }

    // What the size query reports, as the CUPS spooler does.

private:
    struct Handle {
        std::string printerName;
        int openDocument = 0;  // number of the open document, 0 when none
    };

    // Counts the call and answers the scripted error for it, if any. document is the number
    // of the document the call is about (0: none).
    std::optional<std::uint32_t> Count(Call call, int document = 0);
    bool Failed(std::uint32_t error);
    Handle* FindHandle(PrinterHandle handle);
    int DocumentOfJob(std::uint32_t jobId) const;  // 0: no such job
    const std::vector<std::uint32_t>& StatusesOf(int document) const;

    std::vector<InstalledPrinter> printers_;
    std::size_t enumBytesNeeded_ = 0;
    std::map<std::string, std::string> deviceUris_;
    std::map<int, std::vector<std::uint32_t>> statuses_;
    std::vector<std::uint32_t> defaultStatuses_;
    std::set<int> forgotten_;
    std::vector<Failure> failures_;
    std::function<void(std::uint32_t, int)> fetchHook_;
    std::function<void(Call, int)> callHook_;

    std::vector<Document> documents_;
    std::map<PrinterHandle, Handle> handles_;
    std::vector<std::string> opened_;
    static constexpr std::size_t kCallKinds = 11;
    std::array<int, kCallKinds> calls_{};
    std::map<int, std::array<int, kCallKinds>> documentCalls_;
    PrinterHandle nextHandle_ = 0x1000;
    std::uint32_t lastError_ = kErrorSuccess;
};

}  // namespace orv
