#include "platform/CupsSpooler.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include "platform/CupsMapping.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace orv {

namespace {

// How long a request for a job's notifications waits for its answer.
constexpr double kNotificationTimeoutSeconds = 1.0;
// libcups sends every write as a chunk of its own, three system calls each; small writes are
// gathered into pieces of this size first.
constexpr std::size_t kWriteBufferSize = 64 * 1024;
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDelete>;

struct Reply {
    IppPtr ipp;
    ipp_status_t status = IPP_STATUS_OK;

    bool Ok() const { return ipp && status <= IPP_STATUS_OK_EVENTS_COMPLETE; }
};

std::string PrinterUri(const std::string& queue) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue.c_str());
    return uri;
}

std::string JobUri(std::uint32_t jobId) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/jobs/%u", jobId);
    return uri;
}

ipp_t* NewPrinterRequest(ipp_op_t op, const std::string& queue) {
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(queue).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

ipp_t* NewJobRequest(ipp_op_t op, std::uint32_t jobId) {
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                 JobUri(jobId).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

void AskFor(ipp_t* request, std::initializer_list<const char*> attributes) {
    std::vector<const char*> names(attributes);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(names.size()), nullptr, names.data());
}

// Says what failed and why, for whoever looks after the printers.
void LogFailure(const char* what, const std::string& subject) {
    qCWarning(lcSpooler, "%s %s failed: %s", what, subject.c_str(), cupsLastErrorString());
}

// How often a request that waits for cupsd looks whether it should give up.
constexpr double kWaitCheckSeconds = 0.25;

// One connection to cupsd, opened when first needed. Every request is bounded: it gives up
// after its time-out, or as soon as the spooler's owner says so (an interrupted run).
class Connection {
public:
    Connection(const std::string& server, int port, const std::string& user, int encryption,
               const CupsSpooler::Limits& limits)
        : server_(server), port_(port), user_(user), encryption_(encryption), limits_(limits) {}
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    http_t* Get() {
        // libcups names the requesting user of what it sends itself (Create-Job, a password
        // asked for) from the calling thread's setting: make it this spooler's user.
        cupsSetUser(user_.c_str());
        if (!http_) {
            started_ = std::chrono::steady_clock::now();
            timeoutSeconds_ = limits_.requestSeconds;
            http_ = httpConnect2(server_.c_str(), port_, nullptr, AF_UNSPEC,
                                 static_cast<http_encryption_t>(encryption_), 1,
                                 static_cast<int>(limits_.requestSeconds * 1000), nullptr);
            if (http_) {
                httpSetTimeout(http_, kWaitCheckSeconds, &Connection::KeepWaiting, this);
            }
        }
        return http_;
    }

    void Close() {
        if (http_)
            httpClose(http_);
        http_ = nullptr;
    }

    // Sends the request that build makes and reads the reply. A request that reads or changes
    // nothing twice may be repeated: cupsd closes idle connections, and a connection found
    // dead is opened once more.
    // A request that gives up sooner than the others: one whose answer only saves a wait.
    Reply SendBriefly(const std::function<ipp_t*()>& build, const char* resource,
                      double timeoutSeconds) {
        if (!Get())
            return {nullptr, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE};
        return Send(build, resource, false, std::min(timeoutSeconds, limits_.requestSeconds));
    }

    Reply Send(const std::function<ipp_t*()>& build, const char* resource, bool repeatable,
               double timeoutSeconds = 0) {
        for (int attempt = 0;; ++attempt) {
            if (Aborted() || !Get())
                return {nullptr, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE};
            Reply reply;
            Start(timeoutSeconds);
            ipp_t* request = build();
            const ipp_op_t op = ippGetOperation(request);
            reply.ipp.reset(cupsDoRequest(http_, request, resource));
            reply.status = cupsLastError();
            // A request that timed out is not repeated: the time-out is the caller's bound.
            if (reply.ipp || !repeatable || attempt > 0 || TimedOut()) {
                if (!reply.Ok() && reply.status != IPP_STATUS_ERROR_NOT_FOUND)
                    LogFailure(ippOpString(op), resource);
                if (!reply.ipp)
                    reply.status = Classify(reply.status);
                return reply;
            }
            Close();
        }
    }

    // libcups reports a connection that broke under a request as an internal error. Such a
    // failure means cupsd is unavailable only when it cannot be reached afresh.
    static bool LostConnection(ipp_status_t status) {
        return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
               status == IPP_STATUS_ERROR_INTERNAL;
    }

    ipp_status_t Classify(ipp_status_t status) {
        if (!LostConnection(status))
            return status;
        Close();
        return Get() ? status : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    }

    // The clock of a request (or of a document's writes) starts now.
    void Start(double timeoutSeconds = 0) {
        started_ = std::chrono::steady_clock::now();
        timeoutSeconds_ = timeoutSeconds > 0 ? timeoutSeconds : limits_.requestSeconds;
    }
    bool Aborted() const { return limits_.abort && limits_.abort(); }

private:
    bool TimedOut() const {
        return std::chrono::steady_clock::now() - started_ >
               std::chrono::duration<double>(timeoutSeconds_);
    }
    // libcups asks this whenever cupsd has been silent for kWaitCheckSeconds.
    static int KeepWaiting(http_t*, void* self) {
        auto* connection = static_cast<Connection*>(self);
        return !connection->Aborted() && !connection->TimedOut();
    }

    std::string server_;
    int port_;
    std::string user_;
    int encryption_;
    const CupsSpooler::Limits& limits_;
    http_t* http_ = nullptr;
    std::chrono::steady_clock::time_point started_;
    double timeoutSeconds_ = 10;
};

}  // namespace

struct CupsSpooler::Printer {
    Printer(std::string queueName, const std::string& server, int port, const std::string& user,
            int encryption, const CupsSpooler::Limits& limits)
        : queue(std::move(queueName)), connection(server, port, user, encryption, limits) {}

    std::string queue;
    Connection connection;
    std::string driverName;
    std::uint32_t docJob = 0;   // the job of the open document, 0 when none is open
    bool docBroken = false;     // a write failed: the document must not be submitted
    std::vector<char> pending;  // written bytes not yet sent
    int subscription = 0;       // the job subscription of subscribedJob, 0 when none
    std::uint32_t subscribedJob = 0;
    int nextSequence = 1;                            // the first notification not yet read
    std::chrono::steady_clock::time_point lastNews;  // the subscription, or its last event
    std::map<std::uint32_t, int> notifiedStates;     // job states its events reported
};

CupsSpooler::CupsSpooler(const CupsClient& client) {
    // libcups keeps the server and the user per thread from their first use: set them anew on
    // this thread (nullptr reads CUPS_SERVER, CUPS_USER and client.conf again).
    cupsSetServer(client.server.empty() ? nullptr : client.server.c_str());
    cupsSetUser(client.user.empty() ? nullptr : client.user.c_str());
    server_ = cupsServer();
    port_ = ippPort();
    user_ = cupsUser();
    encryption_ = client.requireEncryption ? HTTP_ENCRYPTION_REQUIRED : cupsEncryption();
}

CupsSpooler::~CupsSpooler() {
    for (auto& [handle, printer] : printers_) {
        if (printer->docJob)
            CancelDocument(*printer);
    }
}

CupsSpooler::Printer* CupsSpooler::Find(PrinterHandle handle) {
    auto it = printers_.find(handle);
    return it == printers_.end() ? nullptr : it->second.get();
}

bool CupsSpooler::Fail(std::uint32_t error) {
    lastError_ = error;
    return false;
}

bool CupsSpooler::EnumPrinters(std::vector<InstalledPrinter>& printers, std::size_t& bytesNeeded) {
    printers.clear();
    bytesNeeded = 0;
    Connection connection(server_, port_, user_, encryption_, limits_);
    Reply reply = connection.Send(
        [] {
            ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                         cupsUser());
            AskFor(request, {"printer-name", "printer-make-and-model", "printer-state",
                             "printer-state-reasons"});
            return request;
        },
        "/", true);
    // cupsd answers "not found" when it has no queue at all.
    if (!reply.Ok() && !(reply.ipp && reply.status == IPP_STATUS_ERROR_NOT_FOUND)) {
        return Fail(ErrorOf(reply.status, kErrorGenFailure));
    }
    printers = PrintersOf(reply.ipp.get(), bytesNeeded);
    return true;
}

bool CupsSpooler::OpenPrinter(const std::string& printerName, PrinterHandle& handle) {
    handle = 0;
    auto printer =
        std::make_unique<Printer>(printerName, server_, port_, user_, encryption_, limits_);
    Reply reply = printer->connection.Send(
        [&] {
            ipp_t* request = NewPrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printerName);
            AskFor(request, {"printer-name", "printer-make-and-model"});
            return request;
        },
        "/", true);
    if (!reply.Ok())
        return Fail(ErrorOf(reply.status, kErrorInvalidPrinterName));
    printer->driverName = StringOf(reply.ipp.get(), "printer-make-and-model");
    handle = nextHandle_++;
    printers_.emplace(handle, std::move(printer));
    return true;
}

bool CupsSpooler::GetPrinterDeviceUri(const std::string& printerName, std::string& deviceUri) {
    deviceUri.clear();
    Connection connection(server_, port_, user_, encryption_, limits_);
    Reply reply = connection.Send(
        [&] {
            ipp_t* request = NewPrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printerName);
            AskFor(request, {"device-uri"});
            return request;
        },
        "/", true);
    if (!reply.Ok())
        return Fail(ErrorOf(reply.status, kErrorInvalidPrinterName));
    deviceUri = StringOf(reply.ipp.get(), "device-uri");
    if (deviceUri.empty())
        return Fail(kErrorGenFailure);
    return true;
}

bool CupsSpooler::GetPrinterDriverName(PrinterHandle handle, std::string& driverName) {
    Printer* printer = Find(handle);
    if (!printer)
        return Fail(kErrorInvalidHandle);
    driverName = printer->driverName;
    return true;
}

std::uint32_t CupsSpooler::StartDocPrinter(PrinterHandle handle, const DocInfo& doc) {
    Printer* printer = Find(handle);
    if (!printer)
        return Fail(kErrorInvalidHandle);
    if (printer->docJob)
        return Fail(kErrorGenFailure);
    http_t* http = printer->connection.Get();
    if (!http)
        return Fail(kErrorSpoolerUnavailable);

    cups_option_t hold{const_cast<char*>("job-hold-until"), const_cast<char*>("indefinite")};
    printer->connection.Start();
    int job = cupsCreateJob(http, printer->queue.c_str(), doc.docName.c_str(), 1, &hold);
    if (job <= 0) {
        LogFailure("Create-Job on", printer->queue);
        ipp_status_t status = printer->connection.Classify(cupsLastError());
        return Fail(ErrorOf(status, kErrorInvalidPrinterName));
    }
    // "RAW" and "XPS_PASS" alike: the bytes go to the printer as they are.
    printer->connection.Start();
    http_status_t started = cupsStartDocument(http, printer->queue.c_str(), job,
                                              doc.docName.c_str(), CUPS_FORMAT_RAW, 1);
    if (started != HTTP_STATUS_CONTINUE) {
        LogFailure("Send-Document on", printer->queue);
        std::uint32_t error = started == HTTP_STATUS_ERROR
                                  ? kErrorSpoolerUnavailable
                                  : ErrorOf(cupsLastError(), kErrorGenFailure);
        printer->docJob = static_cast<std::uint32_t>(job);
        printer->docBroken = true;
        CancelDocument(*printer);
        return Fail(error);
    }
    printer->docJob = static_cast<std::uint32_t>(job);
    printer->docBroken = false;
    printer->pending.clear();
    printer->pending.reserve(kWriteBufferSize);
    return printer->docJob;
}

bool CupsSpooler::WritePrinter(PrinterHandle handle, const void* data, std::size_t size) {
    Printer* printer = Find(handle);
    if (!printer)
        return Fail(kErrorInvalidHandle);
    if (!printer->docJob)
        return Fail(kErrorNoStartDoc);
    if (printer->docBroken)
        return Fail(kErrorGenFailure);
    const char* bytes = static_cast<const char*>(data);
    std::vector<char>& pending = printer->pending;
    if (pending.size() + size <= kWriteBufferSize) {
        pending.insert(pending.end(), bytes, bytes + size);
        if (pending.size() < kWriteBufferSize)
            return true;
        return SendPending(*printer);
    }
    if (!SendPending(*printer))
        return false;
    if (size < kWriteBufferSize) {
        pending.assign(bytes, bytes + size);
        return true;
    }
    return Send(*printer, bytes, size);
}

bool CupsSpooler::SendPending(Printer& printer) {
    bool ok =
        printer.pending.empty() || Send(printer, printer.pending.data(), printer.pending.size());
    printer.pending.clear();
    return ok;
}

bool CupsSpooler::Send(Printer& printer, const char* data, std::size_t size) {
    http_t* http = printer.connection.Get();
    printer.connection.Start();  // each write may wait for cupsd that long
    http_status_t status = http ? cupsWriteRequestData(http, data, size) : HTTP_STATUS_ERROR;
    if (status == HTTP_STATUS_CONTINUE)
        return true;
    LogFailure("Writing the document to", printer.queue);
    printer.docBroken = true;
    return Fail(status == HTTP_STATUS_ERROR ? kErrorSpoolerUnavailable : kErrorGenFailure);
}

bool CupsSpooler::FinishDocument(Printer& printer) {
    if (!printer.docBroken)
        SendPending(printer);
    if (printer.docBroken) {
        CancelDocument(printer);
        return false;
    }
    http_t* http = printer.connection.Get();
    printer.connection.Start();
    ipp_status_t finished = http ? cupsFinishDocument(http, printer.queue.c_str())
                                 : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    if (finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
        LogFailure("Finishing the document on", printer.queue);
        // Keep the reason before cancelling the job: that overwrites the library's error.
        Fail(ErrorOf(printer.connection.Classify(finished), kErrorGenFailure));
        printer.docBroken = true;
        CancelDocument(printer);
        return false;
    }
    std::uint32_t job = printer.docJob;
    Reply released = printer.connection.Send([&] { return NewJobRequest(IPP_OP_RELEASE_JOB, job); },
                                             "/jobs/", false);
    if (!released.Ok()) {
        // A job left held would look queued for ever; cancelled, it reads as a failed download.
        Fail(ErrorOf(released.status, kErrorInvalidParameter));
        printer.docJob = 0;
        printer.connection.Send([&] { return NewJobRequest(IPP_OP_CANCEL_JOB, job); }, "/jobs/",
                                true);
        return false;
    }
    printer.docJob = 0;
    return true;
}

// Throws the open document away: its job never leaves the hold it was created with. A stream
// that still works is ended as libcups expects; a broken one goes with its connection, and
// cupsd drops the partial document.
void CupsSpooler::CancelDocument(Printer& printer) {
    std::uint32_t job = printer.docJob;
    bool streamUsable = !printer.docBroken;
    printer.docJob = 0;
    printer.docBroken = false;
    printer.pending.clear();
    if (!streamUsable) {
        printer.connection.Close();
    } else if (http_t* http = printer.connection.Get();
               !http ||
               cupsFinishDocument(http, printer.queue.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        printer.connection.Close();
    }
    // The held job is cancelled as soon as cupsd answers again, within the patience: a job of
    // ours must not stay in the queue.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration<double>(limits_.cancelPatienceSeconds);
    for (;;) {
        Reply cancel = printer.connection.Send(
            [&] { return NewJobRequest(IPP_OP_CANCEL_JOB, job); }, "/jobs/", true);
        if (cancel.ipp || cancel.status == IPP_STATUS_ERROR_NOT_FOUND)
            return;
        if (std::chrono::steady_clock::now() > until || printer.connection.Aborted())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    qCWarning(lcSpooler) << "job" << job << "on" << printer.queue.c_str()
                         << "could not be cancelled: cupsd did not answer";
    abandoned_.push_back(job);
}

bool CupsSpooler::EndDocPrinter(PrinterHandle handle) {
    Printer* printer = Find(handle);
    if (!printer)
        return Fail(kErrorInvalidHandle);
    if (!printer->docJob)
        return Fail(kErrorNoStartDoc);
    return FinishDocument(*printer);
}

bool CupsSpooler::AbortPrinter(PrinterHandle handle) {
    Printer* printer = Find(handle);
    if (!printer)
        return Fail(kErrorInvalidHandle);
    if (!printer->docJob)
        return Fail(kErrorNoStartDoc);
    CancelDocument(*printer);
    return true;
}

bool CupsSpooler::GetJobSize(PrinterHandle handle, std::uint32_t jobId, std::size_t& sizeNeeded) {
    sizeNeeded = 0;
    Printer* printer = Find(handle);
    if (!printer)
        return Fail(kErrorInvalidHandle);
    Reply reply = printer->connection.Send(
        [&] {
            ipp_t* request = NewJobRequest(IPP_OP_GET_JOB_ATTRIBUTES, jobId);
            AskFor(request, {"job-state"});
            return request;
        },
        "/jobs/", true);
    if (!reply.Ok())
        return Fail(ErrorOf(reply.status, kErrorInvalidParameter));
    ipp_attribute_t* state = ippFindAttribute(reply.ipp.get(), "job-state", IPP_TAG_ENUM);
    if (!state || ippGetInteger(state, 0) == IPP_JSTATE_COMPLETED) {
        return Fail(kErrorInvalidParameter);
    }
    sizeNeeded = kJobRecordSize;
    return Fail(kErrorInsufficientBuffer);
}

bool CupsSpooler::GetJob(PrinterHandle handle, std::uint32_t jobId, JobRecord& record) {
    Printer* printer = Find(handle);
    if (!printer)
        return Fail(kErrorInvalidHandle);
    Reply job = printer->connection.Send(
        [&] {
            ipp_t* request = NewJobRequest(IPP_OP_GET_JOB_ATTRIBUTES, jobId);
            AskFor(request, {"job-state", "job-state-reasons"});
            return request;
        },
        "/jobs/", true);
    if (!job.Ok()) {
        if (job.status == IPP_STATUS_ERROR_NOT_FOUND)
            return FateOfForgottenJob(*printer, jobId, record);
        return Fail(ErrorOf(job.status, kErrorGenFailure));
    }
    const JobView view = JobViewOf(job.ipp.get());
    if (view.completed)
        return Fail(kErrorInvalidParameter);
    if (!view.inQueue)
        return FateOfForgottenJob(*printer, jobId, record);
    record.jobId = jobId;
    record.status = view.status;
    record.reasons = view.reasons;
    if (!view.needsPrinter)
        return true;

    Reply queue = printer->connection.Send(
        [&] {
            ipp_t* request = NewPrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer->queue);
            AskFor(request, {"printer-state", "printer-state-reasons"});
            return request;
        },
        "/", true);
    if (!queue.Ok()) {
        // A queue deleted under its job says nothing about the job.
        if (queue.status == IPP_STATUS_ERROR_NOT_FOUND)
            return true;
        return Fail(ErrorOf(queue.status, kErrorGenFailure));
    }
    const bool offline = PrinterOffline(queue.ipp.get());
    if (offline)
        record.status |= kJobStatusOffline;
    // An error the printer reports while it is sent the job: what it stores is in doubt.
    if (view.processing && !PrinterErrorReason(queue.ipp.get()).empty())
        record.status |= kJobStatusUserIntervention;
    return true;
}

// CUPS no longer knows the job (its history is off, it was restarted): "not found" is no
// proof that the printer got it. Its end may still be known from the events already read, or
// from the list of ended jobs; otherwise its fate is unknown.
bool CupsSpooler::FateOfForgottenJob(Printer& printer, std::uint32_t jobId, JobRecord& record) {
    int state = 0;
    if (auto it = printer.notifiedStates.find(jobId); it != printer.notifiedStates.end())
        state = it->second;
    if (state < IPP_JSTATE_CANCELED) {
        Reply ended = printer.connection.Send(
            [&] {
                ipp_t* request = NewPrinterRequest(IPP_OP_GET_JOBS, printer.queue);
                ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                             "completed");
                AskFor(request, {"job-id", "job-state"});
                return request;
            },
            "/", true);
        if (ended.Ok())
            state = JobStateIn(ended.ipp.get(), jobId);
    }
    if (state == IPP_JSTATE_COMPLETED)
        return Fail(kErrorInvalidParameter);
    if (state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED) {
        record.jobId = jobId;
        record.status = kJobStatusDeleted;
        return true;
    }
    qCWarning(lcSpooler) << "job" << jobId << "on" << printer.queue.c_str()
                         << "is unknown to the server: its outcome cannot be known";
    return Fail(kErrorJobUnknown);
}

bool CupsSpooler::DeleteJob(PrinterHandle handle, std::uint32_t jobId) {
    Printer* printer = Find(handle);
    if (!printer)
        return Fail(kErrorInvalidHandle);
    http_t* http = printer->connection.Get();
    if (!http)
        return Fail(kErrorSpoolerUnavailable);
    printer->connection.Start();
    ipp_status_t status = cupsCancelJob2(http, printer->queue.c_str(), static_cast<int>(jobId), 0);
    if (status == IPP_STATUS_OK)
        return true;
    // "already completed", "already canceled": the job ended on its own meanwhile.
    if (status == IPP_STATUS_ERROR_NOT_POSSIBLE)
        return Fail(kErrorInvalidParameter);
    LogFailure("Cancel-Job on", printer->queue);
    return Fail(ErrorOf(printer->connection.Classify(status), kErrorInvalidParameter));
}

bool CupsSpooler::ClosePrinter(PrinterHandle handle) {
    auto it = printers_.find(handle);
    if (it == printers_.end())
        return Fail(kErrorInvalidHandle);
    bool ok = true;
    if (it->second->docJob)
        ok = FinishDocument(*it->second);
    EndSubscription(*it->second);
    printers_.erase(it);
    return ok;
}

// Job notifications. A subscription to the watched job's events is read with Get-Notifications
// asking the server to hold the answer until an event comes (notify-wait). cupsd answers at
// once instead, so the events are asked for again: every kNotificationPollMs while the job
// has had news in the last second (the next step follows its end within that time), less
// often the longer it stays quiet, and at last no more often than the job itself would be
// looked at, so a printer that stays off line costs the server no more than before.
bool CupsSpooler::WaitForJobEvent(PrinterHandle handle, std::uint32_t jobId, int milliseconds) {
    Printer* printer = Find(handle);
    if (!notifications_ || subscriptionsRefused_ || milliseconds <= 0 || !printer)
        return false;
    if (printer->subscribedJob != jobId) {
        EndSubscription(*printer);
        if (!Subscribe(*printer, jobId))
            return !subscriptionsRefused_;
        // The job may have changed before the subscription existed: look at it once more.
        return true;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (FetchNotifications(*printer) != News::kNone)
            return true;  // an event, or a failure that the next fetch of the job shows
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return true;
        const auto quiet = Clock::now() - printer->lastNews;
        const int interval = quiet < std::chrono::seconds(1)   ? kNotificationPollMs
                             : quiet < std::chrono::seconds(5) ? 5 * kNotificationPollMs
                                                               : milliseconds;
        std::this_thread::sleep_for(
            std::min<Clock::duration>(left, std::chrono::milliseconds(interval)));
    }
}

bool CupsSpooler::Subscribe(Printer& printer, std::uint32_t jobId) {
    Reply reply = printer.connection.Send(
        [&] {
            ipp_t* request = NewPrinterRequest(IPP_OP_CREATE_JOB_SUBSCRIPTIONS, printer.queue);
            ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-job-id",
                          static_cast<int>(jobId));
            ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method",
                         nullptr, "ippget");
            const char* events[] = {"job-state-changed", "job-completed", "printer-state-changed"};
            ippAddStrings(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", 3,
                          nullptr, events);
            return request;
        },
        "/", false);
    ipp_attribute_t* id =
        reply.Ok() ? ippFindAttribute(reply.ipp.get(), "notify-subscription-id", IPP_TAG_INTEGER)
                   : nullptr;
    if (!id) {
        // A server that answers and refuses is watched by polling from now on; one that did
        // not answer is asked again at the next wait.
        if (reply.ipp)
            subscriptionsRefused_ = true;
        return false;
    }
    printer.subscription = ippGetInteger(id, 0);
    printer.subscribedJob = jobId;
    printer.nextSequence = 1;
    printer.lastNews = std::chrono::steady_clock::now();
    return true;
}

CupsSpooler::News CupsSpooler::FetchNotifications(Printer& printer) {
    // A server that does not answer at once is found out by the next fetch of the job: this
    // request must not make the wait for it longer.
    Reply reply = printer.connection.SendBriefly(
        [&] {
            ipp_t* request = NewPrinterRequest(IPP_OP_GET_NOTIFICATIONS, printer.queue);
            ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids",
                          printer.subscription);
            ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers",
                          printer.nextSequence);
            ippAddBoolean(request, IPP_TAG_OPERATION, "notify-wait", 1);
            return request;
        },
        "/", kNotificationTimeoutSeconds);
    if (!reply.Ok()) {
        // A subscription the server no longer knows (its job is gone) is made anew if the job
        // is still watched.
        printer.subscription = 0;
        printer.subscribedJob = 0;
        return News::kFailed;
    }
    for (const auto& [job, state] : JobStatesOf(reply.ipp.get()))
        printer.notifiedStates[job] = state;
    bool events = false;
    for (ipp_attribute_t* seq =
             ippFindAttribute(reply.ipp.get(), "notify-sequence-number", IPP_TAG_INTEGER);
         seq;
         seq = ippFindNextAttribute(reply.ipp.get(), "notify-sequence-number", IPP_TAG_INTEGER)) {
        const int number = ippGetInteger(seq, 0);
        if (number >= printer.nextSequence) {
            printer.nextSequence = number + 1;
            events = true;
            printer.lastNews = std::chrono::steady_clock::now();
        }
    }
    return events ? News::kEvents : News::kNone;
}

void CupsSpooler::EndSubscription(Printer& printer) {
    if (!printer.subscription)
        return;
    const int id = printer.subscription;
    printer.subscription = 0;
    printer.subscribedJob = 0;
    printer.connection.Send(
        [&] {
            ipp_t* request = NewPrinterRequest(IPP_OP_CANCEL_SUBSCRIPTION, printer.queue);
            ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id",
                          id);
            return request;
        },
        "/", true);
}

}  // namespace orv
