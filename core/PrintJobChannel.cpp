#include "core/PrintJobChannel.h"

#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "core/PrinterQuery.h"
#include "platform/RegularFile.h"

namespace orv {
namespace {

const char kDownloadStatus[] = "Estado de la Descarga";

// Takes the progress down on every way out of a download.
class ProgressScope {
public:
    explicit ProgressScope(JobUser& user) : user_(user) {}
    ~ProgressScope() {
        if (shown_)
            user_.EndProgress();
    }
    void Show(const QString& status) {
        user_.ShowProgress(status);
        shown_ = true;
    }

private:
    JobUser& user_;
    bool shown_ = false;
};

}  // namespace

// The open printer handle: closed on every way out of a download or delete.
class PrintJobChannel::Printer {
public:
    explicit Printer(Spooler& spooler) : spooler_(spooler) {}
    ~Printer() { Close(); }
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    bool Open(const std::string& name) { return open_ = spooler_.OpenPrinter(name, handle_); }
    PrinterHandle Handle() const { return handle_; }
    bool Close() {
        if (!open_)
            return true;
        open_ = false;
        return spooler_.ClosePrinter(handle_);
    }
    // Throws the open document away, then closes.
    void AbortAndClose() {
        spooler_.AbortPrinter(handle_);
        Close();
    }

private:
    Spooler& spooler_;
    PrinterHandle handle_ = 0;
    bool open_ = false;
};

PrintJobChannel::PrintJobChannel(JobUser& user, Spooler* spooler)
    : user_(user), spooler_(spooler ? spooler : &GetSpooler()) {}

void PrintJobChannel::Tell(Outcome outcome, const QString& subject) {
    user_.Tell({outcome, subject, 0});
}

bool PrintJobChannel::OpenPrinter(const QString& printerName, Printer& printer) {
    if (!printer.Open(printerName.toStdString())) {  // a private copy of the name
        Tell(Outcome::OpenFailed);
        return false;
    }
    return true;
}

// Only a regular file is read, and exactly the bytes it held when it was opened. It is opened
// before the job is created, so a file that cannot be read costs the spooler nothing.
bool PrintJobChannel::OpenBody(const JobRequest& request, RegularFile& body) {
    // The path's own bytes where the caller kept them (a name that is no UTF-8).
    const QByteArray path =
        request.bodyPath.isEmpty() ? QFile::encodeName(request.bodyFile) : request.bodyPath;
    if (body.Open(path.toStdString()))
        return true;
    user_.Tell({Outcome::FileError, request.bodyFile, body.error()});
    return false;
}

DocInfo PrintJobChannel::MakeDocInfo(Printer& printer, const JobRequest& request) {
    std::string driver;
    spooler_->GetPrinterDriverName(printer.Handle(), driver);
    DocInfo doc;
    doc.docName = request.docName;
    doc.datatype = driver.find("XPS") != std::string::npos ? "XPS_PASS" : "RAW";
    return doc;
}

// A job whose bytes could not all be written is thrown away, never ended: the printer must
// not get a truncated profile.
void PrintJobChannel::WriteFailed(Printer& printer) {
    printer.AbortAndClose();
    user_.EndWatching();
    Tell(Outcome::WriteFailed);
}

bool PrintJobChannel::WritePieces(Printer& printer, const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) {
        if (!spooler_->WritePrinter(printer.Handle(), piece.data(), piece.size())) {
            WriteFailed(printer);
            return false;
        }
    }
    return true;
}

// The job reaches the queue only when its document ends; a spooler that cannot end it has
// not taken the job.
bool PrintJobChannel::EndDocument(Printer& printer) {
    if (spooler_->EndDocPrinter(printer.Handle())) {
        return true;
    }
    printer.AbortAndClose();
    user_.EndWatching();
    Tell(Outcome::SpoolerFailed);
    return false;
}

// "Cancelar" (or the program ending) while the job is still being written throws the
// unfinished document away: nothing reaches the printer, and nothing is said.
bool PrintJobChannel::GivenUpDuringTransfer(Printer& printer) {
    if (!user_.CancelRequested() && !user_.Ending())
        return false;
    printer.AbortAndClose();
    return true;
}

// The file's bytes, encoded, while the bar follows them. Grown, shrunk or rewritten while it
// is read, the file is no file the user chose: the unfinished job never reaches the printer.
bool PrintJobChannel::SendBody(Printer& printer, const JobRequest& request, RegularFile& body) {
    const std::uint64_t size = static_cast<std::uint64_t>(body.size());
    std::uint64_t sent = 0;
    int shown = 0;
    unsigned char chunk[kChunkSize];
    std::string encoded;
    encoded.reserve(2 * kChunkSize);
    for (;;) {
        if (GivenUpDuringTransfer(printer))
            return false;
        // One byte past the size read at the open shows a file that grew.
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(sizeof chunk, size - std::min(sent, size) + 1));
        const ssize_t n = body.Read(chunk, want);
        if (n < 0) {
            printer.AbortAndClose();
            user_.Tell({Outcome::FileError, request.bodyFile, body.error()});
            return false;
        }
        if (sent + static_cast<std::uint64_t>(n) > size || (n == 0 && sent < size) ||
            (n == 0 && !body.Unchanged())) {
            printer.AbortAndClose();
            Tell(Outcome::FileChanged, request.bodyFile);
            return false;
        }
        if (n == 0)
            return true;
        encoded.clear();
        if (request.bodyEncoding) {
            request.bodyEncoding(chunk, static_cast<std::size_t>(n), encoded);
        } else {
            encoded.assign(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
        }
        if (!spooler_->WritePrinter(printer.Handle(), encoded.data(), encoded.size())) {
            WriteFailed(printer);
            return false;
        }
        sent += static_cast<std::uint64_t>(n);
        const int position = size ? static_cast<int>(std::min<std::uint64_t>(sent, size) *
                                                     (JobUser::kProgressEnd - 1) / size)
                                  : 0;
        if (position != shown) {
            shown = position;
            user_.SetProgress(position);
        }
    }
}

// The transfer job's document: header, the file, trailer; true once the spooler holds it.
bool PrintJobChannel::Transfer(Printer& printer, const JobRequest& request, RegularFile& body) {
    return WritePieces(printer, request.headerPieces) && SendBody(printer, request, body) &&
           !GivenUpDuringTransfer(printer) && WritePieces(printer, {request.trailer}) &&
           EndDocument(printer);
}

void PrintJobChannel::SendDownloadJob(const JobRequest& request) {
    Printer printer(*spooler_);
    RegularFile body;
    if (!OpenPrinter(request.printerName, printer) || !OpenBody(request, body)) {
        return;
    }
    const DocInfo doc = MakeDocInfo(printer, request);
    const std::uint32_t jobId = spooler_->StartDocPrinter(printer.Handle(), doc);
    if (jobId == 0) {
        printer.Close();
        Tell(Outcome::SpoolerFailed);
        return;
    }
    // The progress is up from the start of the transfer; its bar follows the bytes handed to
    // the spooler, and "Cancelar" throws the unfinished document away.
    ProgressScope progress(user_);
    progress.Show(QString::fromUtf8(kDownloadStatus));
    if (!Transfer(printer, request, body)) {
        return;
    }
    // Ended: the bar stands full while the jobs are watched.
    user_.SetProgress(JobUser::kProgressEnd - 1);
    user_.StepProgress();

    const WatchResult result = Watch(printer, jobId, false, request);
    if (result == WatchResult::CancelledOnPrinter) {
        UndoCutTransfer(printer, doc, request);
    } else if (Finished(printer, result)) {
        RunFollowUpJob(printer, doc, request, body);
    }
}

// True when the watched job left the queue whole; otherwise the user has been told.
bool PrintJobChannel::Finished(Printer& printer, WatchResult result) {
    if (result == WatchResult::LeftQueue) {
        return true;
    }
    printer.Close();
    if (result == WatchResult::PrinterError) {
        Tell(Outcome::PrinterError);
    }
    return false;
}

// The transfer was given up after the printer had begun to receive it: the printer may keep
// a truncated file under the real name (opening it for writing has already emptied any
// earlier one), so the delete job for that name follows, on the same handle.
void PrintJobChannel::UndoCutTransfer(Printer& printer, const DocInfo& doc,
                                      const JobRequest& request) {
    bool sent = false;
    if (!request.undoText.empty() && spooler_->StartDocPrinter(printer.Handle(), doc) != 0) {
        sent = spooler_->WritePrinter(printer.Handle(), request.undoText.data(),
                                      request.undoText.size());
        if (!sent) {
            spooler_->AbortPrinter(printer.Handle());
        }
    }
    // Closing the printer ends the document and hands the job over.
    sent = printer.Close() && sent;
    Tell(sent ? Outcome::Undone : Outcome::UndoFailed, request.storeName);
}

void PrintJobChannel::RunFollowUpJob(Printer& printer, const DocInfo& doc,
                                     const JobRequest& request, RegularFile& body) {
    if (user_.CancelRequested()) {
        printer.Close();
        return;
    }
    const std::uint32_t jobId = spooler_->StartDocPrinter(printer.Handle(), doc);
    if (jobId == 0) {
        printer.Close();
        user_.EndWatching();
        Tell(Outcome::SpoolerFailed);
        return;
    }
    if (!WritePieces(printer, request.followUpPieces) || !EndDocument(printer)) {
        return;
    }
    if (Finished(printer, Watch(printer, jobId, true, request))) {
        printer.Close();
        user_.EndWatching();
        TellChecked(Outcome::Downloaded, request, &body);
    }
}

namespace {

// The body's bytes as they were sent (the file was found unchanged at the end of the
// transfer); false when it cannot be read again.
bool ReadBack(RegularFile& body, std::string& bytes) {
    bytes.resize(static_cast<std::size_t>(body.size()));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(body.fd(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

Verification Unverifiable(std::string reason) {
    Verification v;
    v.verdict = StoredVerdict::kUnverifiable;
    v.reason = std::move(reason);
    return v;
}

}  // namespace

// Asks the printer what it holds under the stored name. Only a printer that answers can turn
// a success into a failure: one that cannot be asked keeps the outcome the spooler gave.
void PrintJobChannel::TellChecked(Outcome success, const JobRequest& request, RegularFile* body) {
    if (request.verify == VerifyMode::kNone) {
        Tell(success);
        return;
    }
    const QString subject = success == Outcome::DeleteSent ? request.shownName : request.storeName;
    const bool deleted = success == Outcome::DeleteSent;
    std::string why;
    const std::optional<QueryEndpoint> endpoint =
        EndpointOfQueue(*spooler_, request.printerName.toStdString(), &why);
    Verification v;
    if (!endpoint) {
        v = Unverifiable(std::string(QueryOutcomeKeyword(QueryOutcome::kNotQueryable)) + ": " +
                         why);
    } else {
        QueryLimits limits;
        limits.cancel = user_.CancelFlag();
        const PrinterQuery query(*endpoint, limits);
        const std::int64_t size = body ? static_cast<std::int64_t>(body->size()) : -1;
        std::string bytes;
        if (deleted) {
            v = VerifyDeleted(query.Size(request.location, request.storedName));
        } else if (request.verify == VerifyMode::kBytes && size <= kMaxReadBack &&
                   ReadBack(*body, bytes)) {
            v = VerifyBytes(query.Bytes(request.location, request.storedName, size), bytes);
        } else {
            v = VerifySize(query.Size(request.location, request.storedName), size);
            if (request.verify == VerifyMode::kBytes && v.verdict == StoredVerdict::kIdentical)
                v = Unverifiable("too-large: the file is over the read-back limit");
        }
    }
    user_.Verified(v, request.verify);
    JobNews news{success, subject, 0, v.printerSize};
    if (deleted) {
        if (v.verdict == StoredVerdict::kDiffers)
            news.outcome = Outcome::NotDeleted;
    } else if (v.verdict == StoredVerdict::kMissing) {
        news.outcome = Outcome::NotStored;
    } else if (v.verdict == StoredVerdict::kDiffers) {
        news.outcome = Outcome::Differs;
    }
    if (news.outcome == success)
        news.subject = success == Outcome::DeleteSent ? request.shownName : QString();
    user_.Tell(news);
}

// A verified delete: the job is watched until it has left the queue (the printer has run it
// once the next connection is served), at most kDeleteWatchMs. False, with why, when it did
// not leave in time or the spooler stopped telling.
bool PrintJobChannel::WaitUntilGone(Printer& printer, std::uint32_t jobId, std::string& whyNot) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        JobRecord record;
        if (!spooler_->GetJob(printer.Handle(), jobId, record)) {
            if (spooler_->GetLastError() == kErrorInvalidParameter)
                return true;
            whyNot = "the spooler no longer tells what became of the delete job";
            return false;
        }
        if (record.status & kJobStatusDeleted) {
            // Cancelled or aborted: the printer's word says whether the file went.
            return true;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (user_.CancelRequested() || seconds * 1000 > kDeleteWatchMs ||
            user_.WaitedTooLong(JobWait::Queued, seconds)) {
            whyNot = user_.CancelRequested() ? "cancelled"
                                             : "the delete job did not leave the queue in time";
            return false;
        }
        if (!spooler_->WaitForJobEvent(printer.Handle(), jobId, pollIntervalMs_))
            user_.Pause(pollIntervalMs_);
    }
}

JobLook PrintJobChannel::LookAt(PrinterHandle handle, std::uint32_t jobId) {
    JobRecord record;
    JobLook look;
    look.answered = spooler_->GetJob(handle, jobId, record);
    look.error = spooler_->GetLastError();
    look.status = record.status;
    return look;
}

// The user gave the job up. A job the spooler may be sending to the printer is never cut
// (the printer would keep a truncated profile under its name): it is seen through instead.
// Otherwise it is cancelled; if part of it had reached the printer before its send stopped
// (the link dropped, the queue stopped), the delete job for its name follows.
PrintJobChannel::WatchResult PrintJobChannel::GiveUp(Printer& printer, std::uint32_t jobId,
                                                     bool followUp, Watching& watching) {
    const PrinterHandle handle = printer.Handle();
    if (!watching.seeingThrough) {
        // One more look just before the cancel: the spooler may have begun to send it.
        const JobLook last = LookAt(handle, jobId);
        watching.progress = Follow(watching.progress, last);
        if (last.answered && (last.status & kJobStatusPrinting)) {
            watching.seeingThrough = true;
            watching.seeingThroughSince = std::chrono::steady_clock::now();
            return WatchResult::KeepWatching;
        }
    } else if (!watching.progress.printing) {
        // Its send stopped before it was whole (the link dropped, the queue stopped): what
        // the printer holds under the name is truncated already.
    } else if (std::chrono::steady_clock::now() - watching.seeingThroughSince <
               std::chrono::milliseconds(user_.SeeThroughMs())) {
        return WatchResult::KeepWatching;
    } else if (!user_.CutWhenSeenThroughTooLong()) {
        // Left to the spooler to finish; nothing follows it.
        printer.Close();
        user_.EndWatching();
        if (!followUp)
            Tell(Outcome::LeftSending, watching.storeName);
        return WatchResult::Ended;
    } else {
        return CutHungJob(printer, jobId, followUp, watching);
    }
    if (DeleteWhenTheSpoolerAnswers(handle, jobId) == Removal::EndedMeanwhile) {
        // It ended on its own before the cancel: the next look says how.
        watching.seeingThrough = true;
        watching.seeingThroughSince = std::chrono::steady_clock::now();
        return WatchResult::KeepWatching;
    }
    if (!followUp && watching.progress.reachedPrinter) {
        return WatchResult::CancelledOnPrinter;
    }
    printer.Close();
    return WatchResult::Ended;
}

// A printer that takes no more of a job for the whole of the user's patience is hung: its
// job is cut, as a fault, and a transfer's delete job follows (what it holds under the name
// is truncated anyway).
PrintJobChannel::WatchResult PrintJobChannel::CutHungJob(Printer& printer, std::uint32_t jobId,
                                                         bool followUp, Watching& watching) {
    if (DeleteWhenTheSpoolerAnswers(printer.Handle(), jobId) == Removal::EndedMeanwhile) {
        watching.seeingThrough = true;
        watching.seeingThroughSince = std::chrono::steady_clock::now();
        return WatchResult::KeepWatching;
    }
    if (!followUp)
        return WatchResult::CancelledOnPrinter;
    printer.Close();
    user_.EndWatching();
    Tell(Outcome::JobFailed);
    return WatchResult::Ended;
}

// The job completed: the printer took all of it. A transfer the user had given up while it
// was being sent was seen through, and nothing follows it; a registration that completes is
// a download like any other.
PrintJobChannel::WatchResult PrintJobChannel::LeftQueueAfter(Printer& printer, bool followUp,
                                                             bool printerError,
                                                             const JobRequest& request) {
    if (!user_.CancelRequested() || followUp)
        return printerError ? WatchResult::PrinterError : WatchResult::LeftQueue;
    printer.Close();
    user_.EndWatching();
    if (!user_.Ending()) {
        Tell(Outcome::SeenThrough, request.storeName);
    }
    return WatchResult::Ended;
}

// Watches a job until it leaves the queue or is given up. The spooler has begun to send the
// job to the printer once a look shows it printing, so part of it may be there; see GiveUp.
// (The spooler cannot tell a printer that takes the bytes from one it is still trying to
// reach; either way the job counts as begun.)
PrintJobChannel::WatchResult PrintJobChannel::Watch(Printer& printer, std::uint32_t jobId,
                                                    bool followUp, const JobRequest& request) {
    const PrinterHandle handle = printer.Handle();
    // While the job is queued the size query leaves the insufficient-buffer error behind,
    // which ReadJob takes as "no real error" for the transfer job.
    std::size_t recordSize = 0;
    spooler_->GetJobSize(handle, jobId, recordSize);

    Watching watching;
    watching.storeName = request.storeName;
    for (;;) {
        if (user_.CancelRequested()) {
            const WatchResult given = GiveUp(printer, jobId, followUp, watching);
            if (given != WatchResult::KeepWatching)
                return given;
        }
        JobRecord record;
        JobLook look;
        look.answered = spooler_->GetJob(handle, jobId, record);
        look.error = spooler_->GetLastError();
        look.status = record.status;
        watching.progress = Follow(watching.progress, look);
        const JobReading reading = ReadJob(look, followUp);
        if (const std::optional<WatchResult> over =
                OnReading(printer, jobId, followUp, request, reading, record, watching)) {
            return *over;
        }
        if (WaitedTooLong(WaitOf(reading, look), watching) &&
            WaitOf(reading, look) == JobWait::Sending && !watching.seeingThrough) {
            const WatchResult cut = CutHungJob(printer, jobId, followUp, watching);
            if (cut != WatchResult::KeepWatching)
                return cut;
        }
        // The spooler's news of the job where it sends any, else a pause before looking again.
        if (!spooler_->WaitForJobEvent(handle, jobId, pollIntervalMs_))
            user_.Pause(pollIntervalMs_);
    }
}

// True when the user will wait no longer for what the job waits for now.
bool PrintJobChannel::WaitedTooLong(JobWait wait, Watching& watching) {
    const auto now = std::chrono::steady_clock::now();
    if (wait != watching.wait) {
        watching.wait = wait;
        watching.waitSince = now;
    }
    if (wait == JobWait::None)
        return false;
    return user_.WaitedTooLong(wait,
                               std::chrono::duration<double>(now - watching.waitSince).count());
}

// What one look means for the watch: the watch's end, or nothing to keep watching.
std::optional<PrintJobChannel::WatchResult> PrintJobChannel::OnReading(
    Printer& printer, std::uint32_t jobId, bool followUp, const JobRequest& request,
    JobReading reading, const JobRecord& record, Watching& watching) {
    switch (reading) {
        case JobReading::LeftQueue:
            return LeftQueueAfter(printer, followUp, watching.progress.printerError, request);
        case JobReading::Unknown:
            // Never a success, and never followed by a registration.
            printer.Close();
            user_.EndWatching();
            Tell(Outcome::Unknown);
            return WatchResult::Ended;
        case JobReading::SpoolerDown:
            if (user_.CancelRequested()) {
                const WatchResult given = GiveUp(printer, jobId, followUp, watching);
                if (given != WatchResult::KeepWatching)
                    return given;
                return std::nullopt;
            }
            // The job's fate is unknown, which is never success.
            printer.Close();
            user_.EndWatching();
            Tell(Outcome::SpoolerFailed);
            return WatchResult::Ended;
        case JobReading::Offline:
            Tell(Outcome::Offline);
            if (followUp && !user_.CancelRequested()) {
                printer.Close();
                return WatchResult::Ended;
            }
            return std::nullopt;
        case JobReading::Held:
            Tell(Outcome::Held, QString::fromStdString(record.reasons));
            return std::nullopt;
        case JobReading::Failed:
            user_.EndWatching();
            Tell(Outcome::JobFailed);
            printer.Close();
            return WatchResult::Ended;
        case JobReading::Error:
            if (!user_.AskRetry({Outcome::RetryQuestion}) || user_.CancelRequested()) {
                const WatchResult given = GiveUp(printer, jobId, followUp, watching);
                if (given != WatchResult::KeepWatching)
                    return given;
            }
            return std::nullopt;
        case JobReading::Waiting:
            break;
    }
    return std::nullopt;
}

// The user gave the job up: it is removed as soon as the spooler answers. A spooler that has
// stopped answering (hung, stopped) is asked again for the user's patience; then the user is
// told the job could not be cancelled. A job that ended on its own meanwhile is not removed.
PrintJobChannel::Removal PrintJobChannel::DeleteWhenTheSpoolerAnswers(PrinterHandle handle,
                                                                      std::uint32_t jobId) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(user_.CancelPatienceMs());
    while (!spooler_->DeleteJob(handle, jobId)) {
        const std::uint32_t error = spooler_->GetLastError();
        if (error == kErrorInvalidParameter || error == kErrorJobUnknown)
            return Removal::EndedMeanwhile;
        if (error == kErrorInvalidHandle)
            return Removal::Removed;
        if (std::chrono::steady_clock::now() > until) {
            Tell(Outcome::NotCancelled, QString::number(jobId));
            return Removal::NotAnswered;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return Removal::Removed;
}

void PrintJobChannel::SendDeleteJob(const JobRequest& request) {
    Printer printer(*spooler_);
    if (!OpenPrinter(request.printerName, printer)) {
        return;
    }
    const DocInfo doc = MakeDocInfo(printer, request);
    const std::uint32_t jobId = spooler_->StartDocPrinter(printer.Handle(), doc);
    if (jobId == 0) {
        printer.Close();
        Tell(Outcome::SpoolerFailed);
        return;
    }
    if (!spooler_->WritePrinter(printer.Handle(), request.deleteText.data(),
                                request.deleteText.size())) {
        WriteFailed(printer);
        return;
    }
    if (request.verify == VerifyMode::kNone) {
        // Closing the printer ends the document and hands the job over.
        if (!printer.Close()) {
            Tell(Outcome::SpoolerFailed);
            return;
        }
        Tell(Outcome::DeleteSent, request.shownName);
        return;
    }
    // Verified: the job is handed over, watched until it has left the queue, then the
    // printer is asked whether the file is gone.
    if (!EndDocument(printer))
        return;
    std::string why;
    const bool gone = WaitUntilGone(printer, jobId, why);
    printer.Close();
    if (!gone) {
        user_.Verified(Unverifiable(why), request.verify);
        Tell(Outcome::DeleteSent, request.shownName);
        return;
    }
    TellChecked(Outcome::DeleteSent, request, nullptr);
}

}  // namespace orv
