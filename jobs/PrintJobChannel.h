#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "jobs/JobRequest.h"
#include "platform/Spooler.h"

class QWidget;

namespace orv {

class CProgressDlg;

// The only road to a printer: hands a job's bytes to the spooler as raw documents, watches
// download jobs in the queue while the progress window is up, and tells the user the
// outcome. Every message box is owned by `owner` (the page).
class PrintJobChannel {
public:
    explicit PrintJobChannel(QWidget* owner, Spooler* spooler = nullptr);

    void SendDownloadJob(const JobRequest& request);
    void SendDeleteJob(const JobRequest& request);

    // Pause between two fetches of a watched job; the windows keep repainting meanwhile.
    void SetPollInterval(int milliseconds) { pollIntervalMs_ = milliseconds; }

    // The body file is read in chunks of this many bytes.
    static constexpr std::size_t kChunkSize = 1024;

private:
    enum class WatchResult { LeftQueue, Ended };

    bool OpenPrinter(const QString& printerName, PrinterHandle& handle);
    DocInfo MakeDocInfo(PrinterHandle handle, const JobRequest& request);
    bool WriteAll(PrinterHandle handle, const std::string& bytes);
    void AbortAndClose(PrinterHandle handle);
    void WriteFailed(PrinterHandle handle);
    bool WritePieces(PrinterHandle handle, const std::vector<std::string>& pieces);
    bool EndDocument(PrinterHandle handle);
    WatchResult Watch(PrinterHandle handle, std::uint32_t jobId, bool followUp,
                      CProgressDlg& progress);
    void WaitBeforeNextFetch(CProgressDlg& progress);
    void RunFollowUpJob(PrinterHandle handle, const DocInfo& doc, const JobRequest& request,
                        CProgressDlg& progress);
    int Box(const QString& text, unsigned style);

    QPointer<QWidget> owner_;
    Spooler* spooler_;
    int pollIntervalMs_ = 150;
};

// The file-error text for a file that cannot be opened or read, as the framework words it
// ("%1 was not found.", ...), with the path in place of %1. A path that names no regular
// file (kErrorNotRegularFile) gets kNotRegularFileText.
QString FileErrorText(int errorNumber, const QString& path);
inline constexpr const char* kNotRegularFileText =
    "No se puede leer %1: no es un archivo normal, sino una carpeta, una tubería, un "
    "dispositivo o un enlace a uno de ellos.";

}  // namespace orv
