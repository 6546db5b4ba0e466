#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {

// Last-error values the spooler layer leaves behind, with the meanings of the original calls.
enum SpoolerError : std::uint32_t {
    kErrorSuccess = 0,
    kErrorInvalidHandle = 6,      // not a handle from OpenPrinter, or closed already
    kErrorInvalidParameter = 87,  // the job has left the queue: it completed
    // The spooler holds no record of the job at all (its job history is off, or it was
    // restarted and lost it): what became of it is unknown, and never a success.
    kErrorJobUnknown = 1168,
    kErrorInsufficientBuffer = 122,   // left by the job-record size query
    kErrorInvalidPrinterName = 1801,  // no such queue
    kErrorSpoolerUnavailable = 1722,  // the spooler (cupsd) cannot be reached
    kErrorPrintCancelled = 63,        // the document was cancelled
    kErrorNotEnoughMemory = 8,
    kErrorGenFailure = 31,    // any other failure of the spooler
    kErrorNoStartDoc = 3003,  // a document call on a handle without an open document
};

// Job status bits of the level-1 job record.
enum JobStatus : std::uint32_t {
    kJobStatusError = 0x02,
    kJobStatusPrinting = 0x10,  // the spooler is handing the job to the printer
    // The printer reports an error that needs a person while it receives the job.
    kJobStatusUserIntervention = 0x400,
    kJobStatusOffline = 0x20,
    kJobStatusDeleted = 0x100,
    // Held in the queue after it was handed over (by someone else: `lp -i N -H ...`).
    kJobStatusPaused = 0x01,
};

// The sizes the spooler reports for its records: a level-1 job record, and a level-2 printer
// record before its strings (the size the enumeration-failed message names).
inline constexpr std::size_t kJobRecordSize = 64;
inline constexpr std::size_t kPrinterRecordSize = 84;

struct InstalledPrinter {
    std::string printerName;
    std::string driverName;
};

struct DocInfo {
    std::string docName;   // "Color Profile"
    std::string datatype;  // "RAW" or "XPS_PASS"; both go to the queue as raw documents
};

struct JobRecord {
    std::uint32_t jobId = 0;
    std::uint32_t status = 0;
    std::string reasons;  // the spooler's words for the job's state ("job-hold-until-specified")
};

using PrinterHandle = std::uintptr_t;  // 0 is no handle

// The print spooler as the program uses it. Calls report success or failure as the original
// spooler calls do and keep a last-error value (GetLastError) with the same rules: a failed
// call sets it, the job-record size query always fails with kErrorInsufficientBuffer while the
// job exists, and a successful fetch leaves it unchanged.
//
// Threads: one Spooler object serves one thread at a time (its handles and last error are not
// shared state); any call may wait on the spooler, so none is made on the user-interface
// thread. A thread that needs its own connection makes its own object (the command line makes
// one per printer thread); the window's jobs and its printer list each run on a worker and
// never at once, so they share the program's spooler (GetSpooler).
class Spooler {
public:
    virtual ~Spooler() = default;

    // The installed printers with their driver names. On failure, bytesNeeded holds what the
    // spooler reported as needed, or 0 when it cannot say.
    virtual bool EnumPrinters(std::vector<InstalledPrinter>& printers,
                              std::size_t& bytesNeeded) = 0;

    virtual bool OpenPrinter(const std::string& printerName, PrinterHandle& handle) = 0;
    // The driver name of the printer's level-2 record.
    virtual bool GetPrinterDriverName(PrinterHandle handle, std::string& driverName) = 0;
    // Returns the job ID, or 0 on failure.
    virtual std::uint32_t StartDocPrinter(PrinterHandle handle, const DocInfo& doc) = 0;
    virtual bool WritePrinter(PrinterHandle handle, const void* data, std::size_t size) = 0;
    virtual bool EndDocPrinter(PrinterHandle handle) = 0;
    // Throws the open document away, so none of its bytes reach the printer.
    virtual bool AbortPrinter(PrinterHandle handle) = 0;
    // The size query of a job record: fails with kErrorInsufficientBuffer and reports the size
    // while the job is in the queue; fails with another error otherwise.
    virtual bool GetJobSize(PrinterHandle handle, std::uint32_t jobId, std::size_t& sizeNeeded) = 0;
    // Fetches the job record: true while the job is in the queue (or cancelled or aborted:
    // kJobStatusDeleted). A failure with kErrorInvalidParameter means the job completed; with
    // kErrorJobUnknown that the spooler knows nothing of it any more; any other error is a
    // failure of the spooler itself.
    virtual bool GetJob(PrinterHandle handle, std::uint32_t jobId, JobRecord& record) = 0;
    // Removes the job from the queue (JOB_CONTROL_DELETE). Fails with kErrorInvalidParameter
    // when the job is no longer in the queue (it ended on its own).
    virtual bool DeleteJob(PrinterHandle handle, std::uint32_t jobId) = 0;
    // Waits at most `milliseconds` for news of the job (a change of its state, its end) where
    // the spooler sends such news, and returns true once it has waited; false at once when
    // it sends none, and the caller pauses before it looks at the job again.
    virtual bool WaitForJobEvent(PrinterHandle /*handle*/, std::uint32_t /*jobId*/,
                                 int /*milliseconds*/) {
        return false;
    }
    // Releases the handle; a document still open is finished first, so its job is submitted.
    virtual bool ClosePrinter(PrinterHandle handle) = 0;
    // The queue's device-uri as the spooler has it ("socket://10.0.0.5:9100/?contimeout=30",
    // "ipp://..."), so that a printer on a two-way socket:// link can be asked what it holds
    // (core/PrinterQuery). False when the queue is unknown or the spooler does not say; a
    // spooler without device URIs (the default) never says.
    virtual bool GetPrinterDeviceUri(const std::string& /*printerName*/, std::string& deviceUri) {
        deviceUri.clear();
        return false;
    }

    virtual std::uint32_t GetLastError() const = 0;
};

// The spooler the program uses; tests put a fake in its place.
Spooler& GetSpooler();
void SetSpooler(Spooler* spooler);  // nullptr restores the CUPS spooler
// True while a test has put a spooler of its own in place. Such a spooler answers at once and
// may be gone when the test ends, so the windows ask it on their own thread, never a worker's.
bool SpoolerReplaced();

}  // namespace orv
