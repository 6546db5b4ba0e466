#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Spooler.h"

namespace orv {

// Which server a CupsSpooler talks to, as whom and how; what is left empty or false is
// libcups's default (CUPS_SERVER, CUPS_USER, CUPS_ENCRYPTION, client.conf), as for lp.
struct CupsClient {
    std::string server;  // "host", "host:port" or the path of a socket
    std::string user;
    bool requireEncryption = false;
};

// The spooler on CUPS: IPP requests to the cupsd that `client` (or else CUPS_SERVER or
// client.conf) names when the object is made. Each printer handle has a connection of its own.
// libcups keeps its server, user and encryption per thread; a CupsSpooler fixes them when it
// is made and uses them on whatever thread calls it.
//
// Every job is created held and released only once its document has arrived whole, so a
// document that fails half way or is aborted never reaches the printer: its held job is
// cancelled instead. Writes are gathered and sent in pieces of 64 KB, so a failure to send
// shows at a later WritePrinter or at EndDocPrinter, which then fails.
class CupsSpooler : public Spooler {
public:
    explicit CupsSpooler(const CupsClient& client = {});
    ~CupsSpooler() override;
    CupsSpooler(const CupsSpooler&) = delete;
    CupsSpooler& operator=(const CupsSpooler&) = delete;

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
    bool WaitForJobEvent(PrinterHandle handle, std::uint32_t jobId, int milliseconds) override;
    bool ClosePrinter(PrinterHandle handle) override;
    // Get-Printer-Attributes' device-uri; cupsd shows it to every user (credentials in it
    // removed for those who are not administrators).
    bool GetPrinterDeviceUri(const std::string& printerName, std::string& deviceUri) override;
    std::uint32_t GetLastError() const override { return lastError_; }

    // What bounds the waits on cupsd: no connection, request or write waits longer than
    // requestSeconds for an answer (a cupsd that stops answering, hung or stopped with
    // SIGSTOP, must not hold anyone for minutes); a held job of ours whose document failed is
    // cancelled again until cupsd answers, for cancelPatienceSeconds; once `abort` says so, every
    // wait ends at once.
    struct Limits {
        double requestSeconds = 10;
        double cancelPatienceSeconds = 60;
        std::function<bool()> abort;
    };
    void SetLimits(Limits limits) { limits_ = std::move(limits); }
    // The jobs of ours it could not cancel because cupsd did not answer.
    const std::vector<std::uint32_t>& Abandoned() const { return abandoned_; }

    // The server it talks to: "host:port", or the path of a socket.
    std::string Server() const {
        return server_.rfind('/', 0) == 0 ? server_ : server_ + ':' + std::to_string(port_);
    }

    // Watch jobs through CUPS event notifications (a job subscription read with
    // Get-Notifications) instead of pausing between fetches. Off by default: the wait blocks
    // the calling thread, which must not be a window's (the program's spooler, GetSpooler,
    // has it on: its channel runs on a worker).
    void SetJobNotifications(bool on) { notifications_ = on; }
    // How often the notifications are asked for, while the job has news, when the server
    // answers at once instead of holding the request until an event (cupsd does not hold it).
    static constexpr int kNotificationPollMs = 10;

private:
    struct Printer;  // the state behind a handle

    Printer* Find(PrinterHandle handle);
    bool Fail(std::uint32_t error);
    bool SendPending(Printer& printer);
    bool Send(Printer& printer, const char* data, std::size_t size);
    bool FinishDocument(Printer& printer);
    void CancelDocument(Printer& printer);
    bool Subscribe(Printer& printer, std::uint32_t jobId);
    bool FateOfForgottenJob(Printer& printer, std::uint32_t jobId, JobRecord& record);
    void EndSubscription(Printer& printer);
    enum class News { kEvents, kNone, kFailed };
    News FetchNotifications(Printer& printer);

    std::string server_;
    int port_ = 0;
    std::string user_;    // the requesting user
    int encryption_ = 0;  // an http_encryption_t
    std::map<PrinterHandle, std::unique_ptr<Printer>> printers_;
    Limits limits_;
    std::vector<std::uint32_t> abandoned_;
    PrinterHandle nextHandle_ = 1;
    std::uint32_t lastError_ = kErrorSuccess;
    bool notifications_ = false;
    bool subscriptionsRefused_ = false;  // the server takes no job subscriptions
};

}  // namespace orv
