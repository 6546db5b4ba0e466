#pragma once

#include <QString>
#include <atomic>

#include "core/JobRequest.h"
#include "core/JobWatch.h"
#include "core/Outcome.h"

namespace orv {

struct Verification;

// The person a print job channel works for: told each outcome, asked whether to retry a job
// that reports an error, shown the progress of a download, and able to give the job up.
// The program's windows are one such user (WindowJobUser), a script in tests another, a
// terminal a third. The channel may call it from a thread other than the user interface's;
// an implementation that needs its own thread passes the call there and waits for it.
class JobUser {
public:
    virtual ~JobUser() = default;

    // What happened (a final outcome) or news of a watched job (off line); NewsText and
    // NewsStyle give its words and box style.
    virtual void Tell(const JobNews& news) = 0;
    // The question put when a watched job reports an error (Outcome::RetryQuestion): true to
    // retry, false to cancel.
    virtual bool AskRetry(const JobNews& question) = 0;

    // The progress of a download: shown with a status text, its position 0..kProgressEnd set
    // or stepped by one, then taken down.
    static constexpr int kProgressEnd = 10000;
    virtual void ShowProgress(const QString& status) = 0;
    virtual void SetProgress(int position) = 0;
    virtual void StepProgress() = 0;
    virtual void EndProgress() = 0;
    // The download's outcome is known and no job is left to give up; the progress stays up
    // (without a way to cancel) until EndProgress.
    virtual void EndWatching() {}

    // True once the user has asked to give the job up; stays true.
    virtual bool CancelRequested() = 0;
    // The flag behind CancelRequested, where the user has one, so that a query of the printer
    // (which blocks) ends as soon as the job is given up; nullptr: queries run to their limits.
    virtual const std::atomic<bool>* CancelFlag() { return nullptr; }

    // A verified download or delete asked the printer what it holds (`mode`: size or bytes)
    // before the final outcome is told. An unverifiable answer leaves that outcome as it would
    // be without the check; this is the only place it is said.
    virtual void Verified(const Verification& /*verification*/, VerifyMode /*mode*/) {}
    // True once the program is ending: a transfer not yet handed over is thrown away, while a
    // job the spooler already has is seen through, so the printer never gets half a file.
    virtual bool Ending() { return false; }
    // Waits about this long before the job is looked at again; returns as soon as the user
    // gives the job up.
    virtual void Pause(int milliseconds) = 0;

    // The job has waited for the same thing (`wait`) since `seconds` ago: true when the user
    // will wait no longer, which gives the job up (a job the printer is taking counts as hung
    // and is cut, as a fault). A window's user decides with Cancelar instead.
    virtual bool WaitedTooLong(JobWait /*wait*/, double /*seconds*/) { return false; }
    // A job the printer was taking when the user gave it up is seen through (cutting it would
    // leave a truncated profile): for at most this long. Then, with CutWhenSeenThroughTooLong,
    // the printer counts as hung and the job is cut as a fault; without, it is left to the
    // spooler to finish and nothing follows it.
    virtual int SeeThroughMs() { return 60000; }
    // How long a job given up is cancelled again while the spooler does not answer.
    virtual int CancelPatienceMs() { return 60000; }
    virtual bool CutWhenSeenThroughTooLong() { return true; }
};

}  // namespace orv
