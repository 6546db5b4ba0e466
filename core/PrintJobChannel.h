#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/JobRequest.h"
#include "core/JobUser.h"
#include "core/JobWatch.h"
#include "platform/Spooler.h"

namespace orv {

class RegularFile;

// The only road to a printer: hands a job's bytes to the spooler as raw documents, watches
// download jobs in the queue, and tells `user` the outcome. It knows no window: whatever
// the user sees comes through JobUser, so it runs the same under the windows, in tests and
// on any thread (one channel, with its spooler, on one thread at a time).
class PrintJobChannel {
public:
    explicit PrintJobChannel(JobUser& user, Spooler* spooler = nullptr);

    void SendDownloadJob(const JobRequest& request);
    void SendDeleteJob(const JobRequest& request);

    // Pause between two fetches of a watched job.
    void SetPollInterval(int milliseconds) { pollIntervalMs_ = milliseconds; }

    // The body file is read in chunks of this many bytes.
    static constexpr std::size_t kChunkSize = 1024;
    // A verified delete watches its job this long at most before it asks the printer.
    static constexpr int kDeleteWatchMs = 60000;
    // The largest file --verify bytes reads back; a larger one is checked by its size.
    static constexpr std::int64_t kMaxReadBack = 64ll << 20;

private:
    class Printer;
    enum class WatchResult {
        LeftQueue,           // the job has left the queue: the printer took all of it
        PrinterError,        // it left the queue, but the printer reported an error meanwhile
        CancelledOnPrinter,  // cut after the printer began to receive it; still open
        Ended,               // over, the user told; the printer closed
        KeepWatching,        // given up while the printer takes it: seen through
    };
    // What a watch has seen so far.
    struct Watching {
        JobProgress progress;
        JobWait wait = JobWait::None;
        std::chrono::steady_clock::time_point waitSince;
        bool seeingThrough = false;  // given up while being sent: let finish
        std::chrono::steady_clock::time_point seeingThroughSince;
        QString storeName;
    };

    void Tell(Outcome outcome, const QString& subject = QString());
    bool OpenPrinter(const QString& printerName, Printer& printer);
    bool OpenBody(const JobRequest& request, RegularFile& body);
    DocInfo MakeDocInfo(Printer& printer, const JobRequest& request);
    bool GivenUpDuringTransfer(Printer& printer);
    void WriteFailed(Printer& printer);
    bool WritePieces(Printer& printer, const std::vector<std::string>& pieces);
    bool SendBody(Printer& printer, const JobRequest& request, RegularFile& body);
    bool Transfer(Printer& printer, const JobRequest& request, RegularFile& body);
    bool EndDocument(Printer& printer);
    JobLook LookAt(PrinterHandle handle, std::uint32_t jobId);
    WatchResult Watch(Printer& printer, std::uint32_t jobId, bool followUp,
                      const JobRequest& request);
    std::optional<WatchResult> OnReading(Printer& printer, std::uint32_t jobId, bool followUp,
                                         const JobRequest& request, JobReading reading,
                                         const JobRecord& record, Watching& watching);
    bool WaitedTooLong(JobWait wait, Watching& watching);
    WatchResult GiveUp(Printer& printer, std::uint32_t jobId, bool followUp, Watching& watching);
    WatchResult CutHungJob(Printer& printer, std::uint32_t jobId, bool followUp,
                           Watching& watching);
    WatchResult LeftQueueAfter(Printer& printer, bool followUp, bool printerError,
                               const JobRequest& request);
    void RunFollowUpJob(Printer& printer, const DocInfo& doc, const JobRequest& request,
                        RegularFile& body);
    // The final outcome of a job that left the queue whole: `success`, unless the printer,
    // asked as the request wants, says it holds something else.
    void TellChecked(Outcome success, const JobRequest& request, RegularFile* body);
    bool WaitUntilGone(Printer& printer, std::uint32_t jobId, std::string& whyNot);
    void UndoCutTransfer(Printer& printer, const DocInfo& doc, const JobRequest& request);
    bool Finished(Printer& printer, WatchResult result);
    enum class Removal { Removed, EndedMeanwhile, NotAnswered };
    Removal DeleteWhenTheSpoolerAnswers(PrinterHandle handle, std::uint32_t jobId);

    JobUser& user_;
    Spooler* spooler_;
    int pollIntervalMs_ = 150;
};

}  // namespace orv
