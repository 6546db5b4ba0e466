#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "core/JobRequest.h"
#include "core/JobUser.h"
#include "platform/Spooler.h"

namespace orv {

// The only road to a printer: hands a job's bytes to the spooler as raw documents, watches
// download jobs in the queue, and tells `user` the outcome. It knows no window: whatever
// the user sees comes through JobUser, so it runs the same under the windows, in tests and
// on any thread.
class PrintJobChannel {
public:
    explicit PrintJobChannel(JobUser& user, Spooler* spooler = nullptr);

    void SendDownloadJob(const JobRequest& request);
    void SendDeleteJob(const JobRequest& request);

    // Pause between two fetches of a watched job.
    void SetPollInterval(int milliseconds) { pollIntervalMs_ = milliseconds; }

    // The body file is read in chunks of this many bytes.
    static constexpr std::size_t kChunkSize = 1024;

private:
    class Printer;
    enum class WatchResult {
        LeftQueue,           // the job has left the queue: the printer took all of it
        PrinterError,        // it left the queue, but the printer reported an error meanwhile
        CancelledOnPrinter,  // given up after the printer began to receive it; still open
        Ended,               // over, the user told; the printer closed
    };

    bool OpenPrinter(const QString& printerName, Printer& printer);
    DocInfo MakeDocInfo(Printer& printer, const JobRequest& request);
    void WriteFailed(Printer& printer);
    bool WritePieces(Printer& printer, const std::vector<std::string>& pieces);
    bool EndDocument(Printer& printer);
    WatchResult Watch(Printer& printer, std::uint32_t jobId, bool followUp,
                      const JobRequest& request);
    void RunFollowUpJob(Printer& printer, const DocInfo& doc, const JobRequest& request);
    void UndoCutTransfer(Printer& printer, const DocInfo& doc, const JobRequest& request);
    bool Finished(Printer& printer, WatchResult result);
    void DeleteWhenTheSpoolerAnswers(PrinterHandle handle, std::uint32_t jobId);

    // How long a job the user gave up is still cancelled once the spooler answers again.
    static constexpr int kCancelPatienceS = 60;

    JobUser& user_;
    Spooler* spooler_;
    int pollIntervalMs_ = 150;
};

// The file-error text for a file that cannot be opened or read, as the framework words it
// ("%1 was not found.", ...), with the path in place of %1. A path that names no regular
// file (kErrorNotRegularFile) gets kNotRegularFileText.
QString FileErrorText(int errorNumber, const QString& path);
// Told when a transfer is given up after the spooler began to send it: the delete job for the
// name (%1) has followed.
inline constexpr const char* kUndoneText =
    "Se ha cancelado la descarga cuando ya se estaba enviando %1 a la impresora. Para que no "
    "quede un perfil incompleto con ese nombre, se ha enviado a la impresora la orden de "
    "borrarlo; un perfil anterior con el mismo nombre también se borra.";
// Told when a transfer the printer was taking is given up: it was seen through, and nothing
// follows it.
inline constexpr const char* kSeenThroughText =
    "La impresora ya estaba recibiendo %1 cuando se canceló la descarga, y se ha dejado "
    "terminar para que no quede un perfil incompleto: el archivo está guardado en la "
    "impresora, pero no se ha enviado la orden de registrarlo.";
// Told when the body file (%1) changed while it was read: nothing was sent.
inline constexpr const char* kFileChangedText =
    "El archivo %1 ha cambiado mientras se enviaba. No se ha enviado nada a la impresora; "
    "vuelva a descargarlo cuando no se esté modificando.";
inline constexpr const char* kNotRegularFileText =
    "No se puede leer %1: no es un archivo normal, sino una carpeta, una tubería, un "
    "dispositivo o un enlace a uno de ellos.";

}  // namespace orv
