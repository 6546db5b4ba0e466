/*
 * Sends jobs to a printer through the Spooler interface and reports each outcome in message boxes
 * owned by the page. A download job is opened, started as a document, filled with header pieces,
 * the body file in chunks and a trailer, then ended. Only then does a progress window appear while
 * Watch polls the queue; a job that leaves the queue is followed by a second document of follow-up
 * pieces on the same handle. After the printer opens, every way out calls ClosePrinter on the
 * handle. A delete job is written and handed over by closing the printer, without watching.
 */
#include "jobs/PrintJobChannel.h"

#include <fcntl.h>
#include <unistd.h>

#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <cerrno>

#include "jobs/CProgressDlg.h"
#include "platform/RegularFile.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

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

// The body file, read byte for byte; closed on every way out.
class BodyFile {
public:
    // Only a descriptor that was opened is closed; fd_ stays -1 after a failed Open.
    ~BodyFile() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool Open(const QString& path) {
        // O_CLOEXEC keeps the descriptor out of any child process started meanwhile.
        fd_ = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        // errno is saved at once, before a later call can overwrite it.
        error_ = fd_ < 0 ? errno : 0;
        return fd_ >= 0;
    }
    // Bytes read (0 at the end), or -1 with error() set.
    ssize_t Read(unsigned char* buffer, std::size_t size) {
        for (;;) {
            ssize_t n = read(fd_, buffer, size);
            // A read cut short by a signal (EINTR) is retried; a byte count, end of file or any
            // other failure ends the loop.
            if (n >= 0 || errno != EINTR) {
                error_ = n < 0 ? errno : 0;
                return n;
            }
        }
    }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace

// Several causes share one sentence: EISDIR, EROFS and EPERM all read as denied access, and any
// unlisted number, 0 included, gets the generic one.
QString FileErrorText(int errorNumber, const QString& path) {
    const char* format;
    switch (errorNumber) {
        case kErrorNotRegularFile:
            // Returned before the Latin-1 conversion below because its text is UTF-8.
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

PrintJobChannel::PrintJobChannel(QWidget* owner, Spooler* spooler)
    : owner_(owner), spooler_(spooler ? spooler : &GetSpooler()) {}

int PrintJobChannel::Box(const QString& text, unsigned style) {
    return ModalHost::MessageBox(owner_, text, style);
}

bool PrintJobChannel::OpenPrinter(const QString& printerName, PrinterHandle& handle) {
    const std::string name = printerName.toStdString();  // a private copy of the name
    if (!spooler_->OpenPrinter(name, handle)) {
        Box(QString::fromUtf8(kOpenFailed), kMbIconError);
        return false;
    }
    return true;
}

DocInfo PrintJobChannel::MakeDocInfo(PrinterHandle handle, const JobRequest& request) {
    std::string driver;
    spooler_->GetPrinterDriverName(handle, driver);
    DocInfo doc;
    doc.docName = request.docName;
    // Drivers whose name contains "XPS" take the XPS pass-through datatype; every other name, an
    // empty one included, gets RAW.
    doc.datatype = driver.find("XPS") != std::string::npos ? "XPS_PASS" : "RAW";
    return doc;
}

bool PrintJobChannel::WriteAll(PrinterHandle handle, const std::string& bytes) {
    return spooler_->WritePrinter(handle, bytes.data(), bytes.size());
}

void PrintJobChannel::AbortAndClose(PrinterHandle handle) {
    spooler_->AbortPrinter(handle);
    spooler_->ClosePrinter(handle);
}

// A job whose bytes could not all be written is thrown away, never ended: the printer must
// not get a truncated profile.
void PrintJobChannel::WriteFailed(PrinterHandle handle) {
    // The abort comes before the close so the partly written document is dropped, not handed over.
    AbortAndClose(handle);
    Box(QString::fromUtf8(kWriteFailed), kMbIconError);
}

bool PrintJobChannel::WritePieces(PrinterHandle handle, const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) {
        if (!WriteAll(handle, piece)) {
            WriteFailed(handle);
            return false;
        }
    }
    return true;
}

// The job reaches the queue only when its document ends; a spooler that cannot end it has
// not taken the job.
bool PrintJobChannel::EndDocument(PrinterHandle handle) {
    if (spooler_->EndDocPrinter(handle)) {
        return true;
    }
    AbortAndClose(handle);
    Box(QString::fromUtf8(kSpoolerFailed), kMbIconWarning);
    return false;
}

void PrintJobChannel::SendDownloadJob(const JobRequest& request) {
    PrinterHandle handle = 0;
    if (!OpenPrinter(request.printerName, handle)) {
        return;
    }
    const DocInfo doc = MakeDocInfo(handle, request);
    // A job id of 0 means the document did not start; the handle is then only closed, with no
    // abort.
    std::uint32_t jobId = spooler_->StartDocPrinter(handle, doc);
    if (jobId == 0) {
        spooler_->ClosePrinter(handle);
        Box(QString::fromUtf8(kSpoolerFailed), kMbIconWarning);
        return;
    }

    BodyFile body;
    if (!body.Open(request.bodyFile)) {
        // The document is aborted before the box and the handle closed after it.
        spooler_->AbortPrinter(handle);
        Box(FileErrorText(body.error(), request.bodyFile), kMbIconWarning);
        spooler_->ClosePrinter(handle);
        return;
    }
    // WritePieces has already aborted and closed on failure, so returning is enough.
    if (!WritePieces(handle, request.headerPieces)) {
        return;
    }
    unsigned char chunk[kChunkSize];
    std::string encoded;
    // Room for twice a chunk, so an encoding that at most doubles its input needs no reallocation
    // inside the loop.
    encoded.reserve(2 * kChunkSize);
    for (;;) {
        ssize_t n = body.Read(chunk, sizeof chunk);
        if (n < 0) {
            AbortAndClose(handle);
            Box(FileErrorText(body.error(), request.bodyFile), kMbIconWarning);
            return;
        }
        // End of file; an empty body file still gets its header and trailer.
        if (n == 0) {
            break;
        }
        encoded.clear();
        // bodyEncoding, when set, turns each chunk into the bytes sent; otherwise the chunk goes
        // out unchanged.
        if (request.bodyEncoding) {
            request.bodyEncoding(chunk, static_cast<std::size_t>(n), encoded);
        } else {
            encoded.assign(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
        }
        if (!WriteAll(handle, encoded)) {
            WriteFailed(handle);
            return;
        }
    }
    // The trailer travels as a one-piece list so it shares WritePieces' failure handling.
    if (!WritePieces(handle, {request.trailer}) || !EndDocument(handle)) {
        return;
    }

    // The progress window exists only while the job is watched; leaving this function destroys it,
    // which re-enables the window it disabled.
    CProgressDlg progress;
    progress.Create(nullptr);
    progress.SetStatus(QString::fromUtf8(kDownloadStatus));
    // With CProgressDlg's bounds 0 to 10000 and step 1, 9999 plus one step gives 10000, not past
    // the end, so the bar stands full.
    progress.SetPos(9999);
    progress.StepIt();

    // Ended means Watch has already closed the handle; only a job that left the queue goes on.
    if (Watch(handle, jobId, false, progress) == WatchResult::LeftQueue) {
        RunFollowUpJob(handle, doc, request, progress);
    }
}

void PrintJobChannel::RunFollowUpJob(PrinterHandle handle, const DocInfo& doc,
                                     const JobRequest& request, CProgressDlg& progress) {
    // A second document on the same open handle, with the same DocInfo.
    std::uint32_t jobId = spooler_->StartDocPrinter(handle, doc);
    if (jobId == 0) {
        spooler_->ClosePrinter(handle);
        Box(QString::fromUtf8(kSpoolerFailed), kMbIconWarning);
        return;
    }
    if (!WritePieces(handle, request.followUpPieces) || !EndDocument(handle)) {
        return;
    }
    // Only here, after the follow-up job too left the queue, is success reported.
    if (Watch(handle, jobId, true, progress) == WatchResult::LeftQueue) {
        spooler_->ClosePrinter(handle);
        Box(QString::fromUtf8(kDownloaded), kMbIconInformation);
    }
}

PrintJobChannel::WatchResult PrintJobChannel::Watch(PrinterHandle handle, std::uint32_t jobId,
                                                    bool followUp, CProgressDlg& progress) {
    std::size_t recordSize = 0;
    spooler_->GetJobSize(handle, jobId, recordSize);  // leaves 122 behind while the job exists

    // Every give-up deletes the job and closes the handle without a box, since it follows the
    // user's own cancel.
    auto giveUp = [&]() {
        spooler_->DeleteJob(handle, jobId);
        spooler_->ClosePrinter(handle);
        return WatchResult::Ended;
    };
    for (;;) {
        // Checked before each fetch, so a click during the pause takes effect on the next turn.
        if (progress.CancelRequested()) {
            return giveUp();
        }
        JobRecord record;
        if (!spooler_->GetJob(handle, jobId, record)) {
            // This one error is read as the job having left the queue, the only way out that
            // counts as taken.
            if (spooler_->GetLastError() == kErrorInvalidParameter) {
                return WatchResult::LeftQueue;
            }
            // The spooler itself failed: the job's fate is unknown, which is never success.
            spooler_->ClosePrinter(handle);
            Box(QString::fromUtf8(kSpoolerFailed), kMbIconWarning);
            return WatchResult::Ended;
        }
        // Offline is tested before deleted and error, so a job flagged offline and in error shows
        // only the offline box on that turn.
        if (record.status & kJobStatusOffline) {
            Box(QString::fromUtf8(kOffline), kMbIconWarning);
            if (progress.CancelRequested()) {
                return giveUp();
            }
            // A first job that is offline stays watched after the box, which then shows again on
            // each fetch while the flag stays; a follow-up job ends here.
            if (followUp) {
                spooler_->ClosePrinter(handle);
                return WatchResult::Ended;
            }
        } else if (record.status & kJobStatusDeleted) {
            Box(QString::fromUtf8(kDeleted), kMbIconWarning);
            spooler_->ClosePrinter(handle);
            return WatchResult::Ended;
        } else if ((record.status & kJobStatusError) &&
                   (followUp || (spooler_->GetLastError() != kErrorSuccess &&
                                 spooler_->GetLastError() != kErrorInsufficientBuffer))) {
            // In the first job an error flag counts only when the last error is neither success
            // nor insufficient buffer; in the follow-up it always counts. Retry just waits for the
            // next fetch; Cancel in the box, or "Cancelar" pressed while it was open, gives the
            // job up.
            if (Box(QString::fromUtf8(kRetryError), kMbRetryCancel) == kIdCancel ||
                progress.CancelRequested()) {
                return giveUp();
            }
        }
        WaitBeforeNextFetch(progress);
    }
}

void PrintJobChannel::WaitBeforeNextFetch(CProgressDlg& progress) {
    // A zero or negative interval turns watching into a busy loop that only handles pending events
    // between fetches.
    if (pollIntervalMs_ <= 0) {
        PumpMessages();
        return;
    }
    QEventLoop loop;
    // The nested loop ends on the timer or on a click of "Cancelar", whichever comes first; at the
    // default 150 ms a click cuts the pause short.
    QTimer::singleShot(pollIntervalMs_, &loop, &QEventLoop::quit);
    QObject::connect(qobject_cast<QPushButton*>(progress.GetDlgItem(CProgressDlg::kCancelButtonId)),
                     &QPushButton::clicked, &loop, &QEventLoop::quit);
    loop.exec();
}

void PrintJobChannel::SendDeleteJob(const JobRequest& request) {
    PrinterHandle handle = 0;
    if (!OpenPrinter(request.printerName, handle)) {
        return;
    }
    const DocInfo doc = MakeDocInfo(handle, request);
    if (spooler_->StartDocPrinter(handle, doc) == 0) {
        spooler_->ClosePrinter(handle);
        Box(QString::fromUtf8(kSpoolerFailed), kMbIconWarning);
        return;
    }
    // deleteText is the document's whole content, sent in one write.
    if (!WriteAll(handle, request.deleteText)) {
        WriteFailed(handle);
        return;
    }
    // Closing the printer ends the document and hands the job over.
    if (!spooler_->ClosePrinter(handle)) {
        Box(QString::fromUtf8(kSpoolerFailed), kMbIconWarning);
        return;
    }
    // This confirms only the hand-over: the queue is not watched, so the printer's result is not
    // known here.
    Box(QString::fromUtf8(kDeleteSent).arg(request.shownName), kMbIconInformation);
}

}  // namespace orv
