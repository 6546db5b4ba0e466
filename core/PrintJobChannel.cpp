#include "core/PrintJobChannel.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/RegularFile.h"

namespace orv {
namespace {

const char kOpenFailed[] =
    "No se ha podido abrir la impresora seleccionada. Vuelva a instalar el driver "
    "seleccionado.";
const char kSpoolerFailed[] = "¡No funciona el spooler!";
const char kWriteFailed[] = "No se pudo escribir a la impresora!";
const char kOffline[] = "La impresora está fuera de línea";
const char kDeleted[] = "Error. No se pudo descargar el archivo.";
const char kRetryError[] = "Se ha producido un error durante la descarga";
const char kDownloaded[] = "El archivo seleccionado se ha descargado correctamente";
const char kDeleteSent[] = "Su solicitud de borrar %1 se ha enviado a la impresora";
const char kDownloadStatus[] = "Estado de la Descarga";
const char kPrinterError[] =
    "La impresora ha informado de un error mientras recibía el archivo. Puede que no lo haya "
    "guardado completo: compruébelo en la impresora y vuelva a descargarlo.";
const char kUndoFailed[] =
    "Se ha cancelado la descarga cuando ya se estaba enviando %1 a la impresora, y no se ha "
    "podido enviar la orden de borrarlo: puede quedar en la impresora un perfil incompleto "
    "con ese nombre. Elimínelo con la acción Eliminar.";

}  // namespace

QString FileErrorText(int errorNumber, const QString& path) {
    const char* format;
    switch (errorNumber) {
        case kErrorNotRegularFile:
            return QString::fromUtf8(kNotRegularFileText).arg(path);
        case ENOENT:
            format = "%1 was not found.";
            break;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            format = "Access to %1 was denied.";
            break;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            format = "All or part of the path %1 is not valid.";
            break;
        case EMFILE:
        case ENFILE:
            format = "There are too many open files.";
            break;
        case EBUSY:
        case ETXTBSY:
            format = "A sharing violation occurred while accessing %1.";
            break;
        case EIO:
            format = "A hardware I/O error was reported while accessing %1.";
            break;
        default:
            format = "An unexpected file error occurred while accessing %1.";
            break;
    }
    return QString::fromLatin1(format).arg(path);
}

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

bool PrintJobChannel::OpenPrinter(const QString& printerName, Printer& printer) {
    if (!printer.Open(printerName.toStdString())) {  // a private copy of the name
        user_.Tell(QString::fromUtf8(kOpenFailed), kMbIconError);
        return false;
    }
    return true;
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
    user_.Tell(QString::fromUtf8(kWriteFailed), kMbIconError);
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
    user_.Tell(QString::fromUtf8(kSpoolerFailed), kMbIconWarning);
    return false;
}

namespace {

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

void PrintJobChannel::SendDownloadJob(const JobRequest& request) {
    Printer printer(*spooler_);
    if (!OpenPrinter(request.printerName, printer)) {
        return;
    }
    const DocInfo doc = MakeDocInfo(printer, request);
    std::uint32_t jobId = spooler_->StartDocPrinter(printer.Handle(), doc);
    if (jobId == 0) {
        printer.Close();
        user_.Tell(QString::fromUtf8(kSpoolerFailed), kMbIconWarning);
        return;
    }

    // Only a regular file is read, and exactly the bytes it held when it was opened.
    RegularFile body;
    if (!body.Open(QFile::encodeName(request.bodyFile).toStdString())) {
        spooler_->AbortPrinter(printer.Handle());
        user_.Tell(FileErrorText(body.error(), request.bodyFile), kMbIconWarning);
        printer.Close();
        return;
    }
    // The progress is up from the start of the transfer; its bar follows the bytes handed to
    // the spooler, and "Cancelar" throws the unfinished document away.
    ProgressScope progress(user_);
    progress.Show(QString::fromUtf8(kDownloadStatus));
    if (!WritePieces(printer, request.headerPieces)) {
        return;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(body.size());
    std::uint64_t sent = 0;
    int shown = 0;
    unsigned char chunk[kChunkSize];
    std::string encoded;
    encoded.reserve(2 * kChunkSize);
    for (;;) {
        if (user_.CancelRequested() || user_.Ending()) {
            printer.AbortAndClose();
            return;
        }
        // One byte past the size read at the open shows a file that grew.
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(sizeof chunk, size - std::min(sent, size) + 1));
        ssize_t n = body.Read(chunk, want);
        if (n < 0) {
            printer.AbortAndClose();
            user_.Tell(FileErrorText(body.error(), request.bodyFile), kMbIconWarning);
            return;
        }
        if (sent + static_cast<std::uint64_t>(n) > size || (n == 0 && sent < size) ||
            (n == 0 && !body.Unchanged())) {
            // Grown, shrunk or rewritten while it was read: whatever was sent is no file
            // the user chose, and the unfinished job never reaches the printer.
            printer.AbortAndClose();
            user_.Tell(QString::fromUtf8(kFileChangedText).arg(request.bodyFile), kMbIconWarning);
            return;
        }
        if (n == 0) {
            break;
        }
        encoded.clear();
        if (request.bodyEncoding) {
            request.bodyEncoding(chunk, static_cast<std::size_t>(n), encoded);
        } else {
            encoded.assign(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
        }
        if (!spooler_->WritePrinter(printer.Handle(), encoded.data(), encoded.size())) {
            WriteFailed(printer);
            return;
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
    if (user_.CancelRequested() || user_.Ending()) {
        printer.AbortAndClose();
        return;
    }
    if (!WritePieces(printer, {request.trailer}) || !EndDocument(printer)) {
        return;
    }

    // Ended: the bar stands full while the jobs are watched.
    user_.SetProgress(JobUser::kProgressEnd - 1);
    user_.StepProgress();

    const WatchResult result = Watch(printer, jobId, false, request);
    if (result == WatchResult::CancelledOnPrinter) {
        UndoCutTransfer(printer, doc, request);
    } else if (Finished(printer, result)) {
        RunFollowUpJob(printer, doc, request);
    }
}

// True when the watched job left the queue whole; otherwise the user has been told.
bool PrintJobChannel::Finished(Printer& printer, WatchResult result) {
    if (result == WatchResult::LeftQueue) {
        return true;
    }
    printer.Close();
    if (result == WatchResult::PrinterError) {
        user_.Tell(QString::fromUtf8(kPrinterError), kMbIconError);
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
    user_.Tell(QString::fromUtf8(sent ? kUndoneText : kUndoFailed).arg(request.storeName),
               kMbIconWarning);
}

void PrintJobChannel::RunFollowUpJob(Printer& printer, const DocInfo& doc,
                                     const JobRequest& request) {
    if (user_.CancelRequested()) {
        printer.Close();
        return;
    }
    std::uint32_t jobId = spooler_->StartDocPrinter(printer.Handle(), doc);
    if (jobId == 0) {
        printer.Close();
        user_.EndWatching();
        user_.Tell(QString::fromUtf8(kSpoolerFailed), kMbIconWarning);
        return;
    }
    if (!WritePieces(printer, request.followUpPieces) || !EndDocument(printer)) {
        return;
    }
    if (Finished(printer, Watch(printer, jobId, true, request))) {
        printer.Close();
        user_.EndWatching();
        user_.Tell(QString::fromUtf8(kDownloaded), kMbIconInformation);
    }
}

PrintJobChannel::WatchResult PrintJobChannel::Watch(Printer& printer, std::uint32_t jobId,
                                                    bool followUp, const JobRequest& request) {
    const PrinterHandle handle = printer.Handle();
    std::size_t recordSize = 0;
    spooler_->GetJobSize(handle, jobId, recordSize);  // leaves 122 behind while the job exists

    // The spooler has begun to send the job to the printer, so part of it may be there. Such
    // a job is seen through when the user gives up; should it stop being sent before it is
    // whole (the link dropped, the queue stopped) and be given up then, the delete job for
    // its name follows. (The spooler cannot tell a printer that takes the bytes from one it
    // is still trying to reach; either way the job counts as begun.)
    bool reachedPrinter = false;
    bool printerError = false;  // the printer reported an error while it was sent the job
    auto giveUp = [&]() {
        // One more look just before the cancel: the printer may have begun meanwhile.
        JobRecord last;
        if (!followUp && !reachedPrinter && spooler_->GetJob(handle, jobId, last) &&
            (last.status & kJobStatusPrinting)) {
            reachedPrinter = true;
        }
        DeleteWhenTheSpoolerAnswers(handle, jobId);
        if (!followUp && reachedPrinter) {
            return WatchResult::CancelledOnPrinter;
        }
        printer.Close();
        return WatchResult::Ended;
    };
    // A job the spooler is handing to the printer is not cut off half way: the printer would
    // store a truncated profile. Giving up waits until the printer has it all.
    bool printing = false;
    for (;;) {
        if (user_.CancelRequested() && !printing) {
            return giveUp();
        }
        JobRecord record;
        if (!spooler_->GetJob(handle, jobId, record)) {
            if (spooler_->GetLastError() == kErrorInvalidParameter) {
                if (user_.CancelRequested()) {
                    printer.Close();  // given up: nothing follows this job
                    if (!followUp && !user_.Ending()) {
                        user_.Tell(QString::fromUtf8(kSeenThroughText).arg(request.storeName),
                                   kMbIconWarning);
                    }
                    return WatchResult::Ended;
                }
                return printerError ? WatchResult::PrinterError : WatchResult::LeftQueue;
            }
            // The user gave the job up while the spooler did not answer.
            if (user_.CancelRequested()) {
                return giveUp();
            }
            // The spooler itself failed: the job's fate is unknown, which is never success.
            printer.Close();
            user_.EndWatching();
            user_.Tell(QString::fromUtf8(kSpoolerFailed), kMbIconWarning);
            return WatchResult::Ended;
        }
        printing = record.status & kJobStatusPrinting;
        reachedPrinter = reachedPrinter || printing;
        printerError = printerError || (record.status & kJobStatusUserIntervention);
        if (record.status & kJobStatusOffline) {
            user_.Tell(QString::fromUtf8(kOffline), kMbIconWarning);
            if (user_.CancelRequested() && !printing) {
                return giveUp();
            }
            if (followUp) {
                printer.Close();
                return WatchResult::Ended;
            }
        } else if (record.status & kJobStatusDeleted) {
            user_.EndWatching();
            user_.Tell(QString::fromUtf8(kDeleted), kMbIconWarning);
            printer.Close();
            return WatchResult::Ended;
        } else if ((record.status & kJobStatusError) &&
                   (followUp || (spooler_->GetLastError() != kErrorSuccess &&
                                 spooler_->GetLastError() != kErrorInsufficientBuffer))) {
            if ((!user_.AskRetry(QString::fromUtf8(kRetryError)) || user_.CancelRequested()) &&
                !printing) {
                return giveUp();
            }
        }
        // The spooler's news of the job where it sends any, else a pause before looking again.
        if (!spooler_->WaitForJobEvent(handle, jobId, pollIntervalMs_))
            user_.Pause(pollIntervalMs_);
    }
}

// The user gave the job up: it is removed as soon as the spooler answers. A spooler that has
// stopped answering (hung, stopped) is asked again for a while; the user was already told
// nothing more will happen, so nothing false is said if it never answers.
void PrintJobChannel::DeleteWhenTheSpoolerAnswers(PrinterHandle handle, std::uint32_t jobId) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kCancelPatienceS);
    while (!spooler_->DeleteJob(handle, jobId)) {
        const std::uint32_t error = spooler_->GetLastError();
        if (error == kErrorInvalidParameter || error == kErrorInvalidHandle ||
            std::chrono::steady_clock::now() > until) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

void PrintJobChannel::SendDeleteJob(const JobRequest& request) {
    Printer printer(*spooler_);
    if (!OpenPrinter(request.printerName, printer)) {
        return;
    }
    const DocInfo doc = MakeDocInfo(printer, request);
    if (spooler_->StartDocPrinter(printer.Handle(), doc) == 0) {
        printer.Close();
        user_.Tell(QString::fromUtf8(kSpoolerFailed), kMbIconWarning);
        return;
    }
    if (!spooler_->WritePrinter(printer.Handle(), request.deleteText.data(),
                                request.deleteText.size())) {
        WriteFailed(printer);
        return;
    }
    // Closing the printer ends the document and hands the job over.
    if (!printer.Close()) {
        user_.Tell(QString::fromUtf8(kSpoolerFailed), kMbIconWarning);
        return;
    }
    user_.Tell(QString::fromUtf8(kDeleteSent).arg(request.shownName), kMbIconInformation);
}

}  // namespace orv
