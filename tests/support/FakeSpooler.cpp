/*
 * Implements the scripted spooler. Each Spooler call first passes through Count, which tallies it
 * overall and per document and returns any scripted error. The call then checks its handle and
 * document state and fails through Failed, which stores the last error and returns false.
 * Documents sit in documents_ at index number minus one, with job IDs counted from kFirstJobId, so
 * DocumentOfJob maps a job back to its document. A handle records its printer and open document,
 * so StartDocPrinter must come before WritePrinter, EndDocPrinter or AbortPrinter on that handle.
 */
#include "support/FakeSpooler.h"

#include <utility>

namespace orv {

// Joins the pieces in order, so a test compares the whole stream however the writes were split.
std::string FakeSpooler::Document::Bytes() const {
    std::string all;
    for (const std::string& piece : writes)
        all += piece;
    return all;
}

void FakeSpooler::AddPrinter(const std::string& name, const std::string& driverName) {
    printers_.push_back({name, driverName});
}

void FakeSpooler::SetDeviceUri(const std::string& name, const std::string& deviceUri) {
    deviceUris_[name] = deviceUri;
}

void FakeSpooler::FailEnumeration(std::size_t bytesNeeded, std::uint32_t error) {
    enumBytesNeeded_ = bytesNeeded;
    Fail({Call::EnumPrinters, error});
}

void FakeSpooler::SetJobStatuses(int document, std::vector<std::uint32_t> statuses) {
    statuses_[document] = std::move(statuses);
}

void FakeSpooler::SetDefaultJobStatuses(std::vector<std::uint32_t> statuses) {
    defaultStatuses_ = std::move(statuses);
}

void FakeSpooler::Fail(const Failure& failure) {
    failures_.push_back(failure);
}

void FakeSpooler::SetFetchHook(std::function<void(std::uint32_t, int)> hook) {
    fetchHook_ = std::move(hook);
}

void FakeSpooler::SetCallHook(std::function<void(Call, int)> hook) {
    callHook_ = std::move(hook);
}

// The call is counted before failures are matched, so a failing call still takes its place in both
// tallies; the per-document tally only moves when document is nonzero. The first matching Failure
// in script order wins. Example: Failure{WritePrinter, e, 2, 3} fires on the second WritePrinter
// made while document 3 is open, whatever the overall count is; nth 0 fires on every match.
std::optional<std::uint32_t> FakeSpooler::Count(Call call, int document) {
    auto kind = static_cast<std::size_t>(call);
    int all = ++calls_[kind];
    if (callHook_)
        callHook_(call, all);
    int inDocument = document ? ++documentCalls_[document][kind] : 0;
    for (const Failure& failure : failures_) {
        if (failure.call != call || (failure.document && failure.document != document))
            continue;
        int n = failure.document ? inDocument : all;
        if (failure.nth == 0 || failure.nth == n)
            return failure.error;
    }
    return std::nullopt;
}

// Returns false so callers can write return Failed(e); in StartDocPrinter, which returns a job ID,
// that false becomes 0, meaning no job.
bool FakeSpooler::Failed(std::uint32_t error) {
    lastError_ = error;
    return false;
}

FakeSpooler::Handle* FakeSpooler::FindHandle(PrinterHandle handle) {
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : &it->second;
}

// Job IDs run one per started document from kFirstJobId: with three documents, 57 maps to 1 and 59
// to 3. IDs below the first, or past the last document, give 0. The lower bound is tested first,
// so the unsigned subtraction cannot wrap.
int FakeSpooler::DocumentOfJob(std::uint32_t jobId) const {
    if (jobId < kFirstJobId || jobId - kFirstJobId >= documents_.size())
        return 0;
    return static_cast<int>(jobId - kFirstJobId) + 1;
}

// A document's own sequence wins; otherwise the default one is used, which may be empty.
const std::vector<std::uint32_t>& FakeSpooler::StatusesOf(int document) const {
    auto it = statuses_.find(document);
    return it == statuses_.end() ? defaultStatuses_ : it->second;
}

// On a scripted failure it reports enumBytesNeeded_ and no printers. Otherwise each printer adds
// kPrinterRecordSize plus both name lengths plus 2. Example: names of 3 and 5 characters and of 4
// and 6 give 2 * kPrinterRecordSize + 10 + 12.
bool FakeSpooler::EnumPrinters(std::vector<InstalledPrinter>& printers, std::size_t& bytesNeeded) {
    printers.clear();
    bytesNeeded = 0;
    if (auto error = Count(Call::EnumPrinters)) {
        bytesNeeded = enumBytesNeeded_;
        return Failed(*error);
    }
    printers = printers_;
    for (const InstalledPrinter& p : printers_) {
        bytesNeeded += kPrinterRecordSize + p.printerName.size() + p.driverName.size() + 2;
    }
    return true;
}

// opened_ records every attempt, even failed ones. Handles start at 0x1000 and only increase, so a
// closed handle is never handed out again.
bool FakeSpooler::OpenPrinter(const std::string& printerName, PrinterHandle& handle) {
    handle = 0;
    opened_.push_back(printerName);
    if (auto error = Count(Call::OpenPrinter))
        return Failed(*error);
    bool known = false;
    for (const InstalledPrinter& p : printers_)
        known = known || p.printerName == printerName;
    if (!known)
        return Failed(kErrorInvalidPrinterName);
    handle = nextHandle_++;
    handles_[handle] = {printerName, 0};
    return true;
}

// The handle check comes before the scripted error, so an unknown handle reports
// kErrorInvalidHandle even when a failure is scripted; the call is still counted.
bool FakeSpooler::GetPrinterDriverName(PrinterHandle handle, std::string& driverName) {
    auto error = Count(Call::GetPrinterDriverName);
    Handle* h = FindHandle(handle);
    if (!h)
        return Failed(kErrorInvalidHandle);
    if (error)
        return Failed(*error);
    driverName.clear();
    for (const InstalledPrinter& p : printers_) {
        if (p.printerName == h->printerName)
            driverName = p.driverName;
    }
    return true;
}

// number is the number this start would give, so a failure scripted for document k hits the start
// that would create it. A failed start adds no document, so the next start tries the same number.
// A second start on a handle with an open document fails with kErrorGenFailure.
std::uint32_t FakeSpooler::StartDocPrinter(PrinterHandle handle, const DocInfo& doc) {
    int number = static_cast<int>(documents_.size()) + 1;
    auto error = Count(Call::StartDocPrinter, number);
    Handle* h = FindHandle(handle);
    if (!h)
        return Failed(kErrorInvalidHandle);
    if (h->openDocument)
        return Failed(kErrorGenFailure);
    if (error)
        return Failed(*error);
    Document d;
    d.handle = handle;
    d.printerName = h->printerName;
    d.info = doc;
    d.jobId = kFirstJobId + static_cast<std::uint32_t>(number - 1);
    documents_.push_back(std::move(d));
    h->openDocument = number;
    return documents_.back().jobId;
}

// The handle is looked up before counting, so the call is tallied against the open document, or
// against none.
bool FakeSpooler::WritePrinter(PrinterHandle handle, const void* data, std::size_t size) {
    Handle* h = FindHandle(handle);
    auto error = Count(Call::WritePrinter, h ? h->openDocument : 0);
    if (!h)
        return Failed(kErrorInvalidHandle);
    if (!h->openDocument)
        return Failed(kErrorNoStartDoc);
    if (error)
        return Failed(*error);
    documents_[static_cast<std::size_t>(h->openDocument - 1)].writes.emplace_back(
        static_cast<const char*>(data), size);
    return true;
}

// Even with a scripted error, the document is marked ended and the handle freed of it; the error
// is reported only afterwards. AbortPrinter below follows the same order.
bool FakeSpooler::EndDocPrinter(PrinterHandle handle) {
    Handle* h = FindHandle(handle);
    auto error = Count(Call::EndDocPrinter, h ? h->openDocument : 0);
    if (!h)
        return Failed(kErrorInvalidHandle);
    if (!h->openDocument)
        return Failed(kErrorNoStartDoc);
    documents_[static_cast<std::size_t>(h->openDocument - 1)].ended = true;
    h->openDocument = 0;
    return error ? Failed(*error) : true;
}

bool FakeSpooler::AbortPrinter(PrinterHandle handle) {
    Handle* h = FindHandle(handle);
    auto error = Count(Call::AbortPrinter, h ? h->openDocument : 0);
    if (!h)
        return Failed(kErrorInvalidHandle);
    if (!h->openDocument)
        return Failed(kErrorNoStartDoc);
    documents_[static_cast<std::size_t>(h->openDocument - 1)].aborted = true;
    h->openDocument = 0;
    return error ? Failed(*error) : true;
}

// Acts like a size query. On success it still returns false, with kErrorInsufficientBuffer and
// sizeNeeded set to kJobRecordSize. A job that is deleted, aborted or past its sequence reports
// kErrorInvalidParameter. This call does not advance the fetch count.
bool FakeSpooler::GetJobSize(PrinterHandle handle, std::uint32_t jobId, std::size_t& sizeNeeded) {
    sizeNeeded = 0;
    int number = DocumentOfJob(jobId);
    auto error = Count(Call::GetJobSize, number);
    if (!FindHandle(handle))
        return Failed(kErrorInvalidHandle);
    if (error)
        return Failed(*error);
    if (!number)
        return Failed(kErrorInvalidParameter);
    const Document& d = Doc(number);
    if (d.deleted || d.aborted || d.fetches >= static_cast<int>(StatusesOf(number).size())) {
        return Failed(kErrorInvalidParameter);
    }
    sizeNeeded = kJobRecordSize;
    return Failed(kErrorInsufficientBuffer);
}

bool FakeSpooler::GetJob(PrinterHandle handle, std::uint32_t jobId, JobRecord& record) {
    int number = DocumentOfJob(jobId);
    auto error = Count(Call::GetJob, number);
    // The fetch number moves even when the call then fails. For an unknown job, the overall GetJob
    // count stands in for it. Example: with statuses {a, b}, fetch 1 shows a, fetch 2 shows b, and
    // fetch 3 fails with kErrorInvalidParameter, or with kErrorJobUnknown after ForgetJob.
    int fetch = number ? ++documents_[static_cast<std::size_t>(number - 1)].fetches
                       : calls_[static_cast<std::size_t>(Call::GetJob)];
    if (fetchHook_)
        fetchHook_(jobId, fetch);
    if (!FindHandle(handle))
        return Failed(kErrorInvalidHandle);
    // A failing fetch takes its place in the sequence: fetch n shows word n or fails.
    if (error)
        return Failed(*error);
    if (!number)
        return Failed(kErrorInvalidParameter);
    const std::vector<std::uint32_t>& statuses = StatusesOf(number);
    // A deleted job, or the job of a document thrown away, is not in the queue.
    if (Doc(number).deleted || Doc(number).aborted || fetch > static_cast<int>(statuses.size())) {
        // Only a job that used up its words without being deleted or aborted reports
        // kErrorJobUnknown, and only once ForgetJob named it.
        if (!Doc(number).deleted && !Doc(number).aborted && forgotten_.count(number))
            return Failed(kErrorJobUnknown);
        return Failed(kErrorInvalidParameter);
    }
    record.jobId = jobId;
    record.status = statuses[static_cast<std::size_t>(fetch - 1)];
    return true;
}

// Deleting the same job twice fails with kErrorInvalidParameter the second time.
bool FakeSpooler::DeleteJob(PrinterHandle handle, std::uint32_t jobId) {
    int number = DocumentOfJob(jobId);
    auto error = Count(Call::DeleteJob, number);
    if (!FindHandle(handle))
        return Failed(kErrorInvalidHandle);
    if (error)
        return Failed(*error);
    if (!number || Doc(number).deleted)
        return Failed(kErrorInvalidParameter);
    documents_[static_cast<std::size_t>(number - 1)].deleted = true;
    return true;
}

// A document still open is marked closedOpen but not ended, and it stops being open once its
// handle is erased.
bool FakeSpooler::ClosePrinter(PrinterHandle handle) {
    Handle* h = FindHandle(handle);
    auto error = Count(Call::ClosePrinter, h ? h->openDocument : 0);
    if (!h)
        return Failed(kErrorInvalidHandle);
    if (h->openDocument)
        documents_[static_cast<std::size_t>(h->openDocument - 1)].closedOpen = true;
    // The handle is released even when the call is scripted to fail.
    handles_.erase(handle);
    return error ? Failed(*error) : true;
}

// This call is neither counted nor open to scripted failure. An unknown printer gives
// kErrorInvalidPrinterName; a known printer without a device-uri gives kErrorGenFailure.
bool FakeSpooler::GetPrinterDeviceUri(const std::string& printerName, std::string& deviceUri) {
    deviceUri.clear();
    bool known = false;
    for (const InstalledPrinter& p : printers_)
        known = known || p.printerName == printerName;
    if (!known)
        return Failed(kErrorInvalidPrinterName);
    auto it = deviceUris_.find(printerName);
    if (it == deviceUris_.end())
        return Failed(kErrorGenFailure);
    deviceUri = it->second;
    return true;
}

}  // namespace orv
