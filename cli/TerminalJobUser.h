#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "core/JobUser.h"

namespace orv::cli {

// Set once when the user interrupts the run (SIGINT, SIGTERM); wakes every pause.
class Interruption {
public:
    using Clock = std::chrono::steady_clock;
    void Trigger();
    bool Triggered() const { return triggered_.load(); }
    const std::atomic<bool>* Flag() const { return &triggered_; }
    // True once the interruption is older than `seconds`: every wait on cupsd ends then.
    bool OlderThan(double seconds) const;
    // Waits up to `milliseconds`; returns early once triggered.
    void Wait(int milliseconds);

private:
    std::atomic<bool> triggered_{false};
    std::atomic<Clock::rep> at_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
};

// The user of one job on a terminal, without anyone to answer: every message the window
// would show is passed on as it is; the job is given up once it has waited for the same thing
// (in the queue, off line, held, in error, or a printer that takes no more of it) for the
// whole time-out, or when the run is interrupted. A job the printer is taking when the run is
// interrupted is seen through for a few seconds, then left to the spooler to finish.
class TerminalJobUser : public JobUser {
public:
    using Clock = std::chrono::steady_clock;
    // Receives each message the window would show, once per run of the same message.
    using Sink = std::function<void(const QString& text)>;

    // How long a job the printer is taking is seen through once the run is interrupted.
    static constexpr int kInterruptedSeeThroughMs = 5000;

    TerminalJobUser(Sink sink, double timeoutSeconds, Interruption& interruption);

    void Tell(const JobNews& news) override;
    bool AskRetry(const JobNews& question) override;
    void ShowProgress(const QString&) override {}
    void SetProgress(int) override {}
    void StepProgress() override {}
    void EndProgress() override {}
    bool CancelRequested() override;
    const std::atomic<bool>* CancelFlag() override { return interruption_.Flag(); }
    void Verified(const Verification& verification, VerifyMode mode) override;
    void Pause(int milliseconds) override;
    bool WaitedTooLong(JobWait wait, double seconds) override;
    int SeeThroughMs() override;
    int CancelPatienceMs() override;
    // How long the jobs given up at an interruption are cancelled again while cupsd does not
    // answer; the run ends within a few seconds whatever cupsd does.
    static constexpr int kInterruptedCancelMs = 3000;
    bool CutWhenSeenThroughTooLong() override { return !interrupted_; }

    // What became of the job: the final outcome the channel told, if it told one (a job given
    // up before it reached the spooler ends without one).
    const std::optional<Outcome>& Final() const { return final_; }
    bool Succeeded() const { return final_ && IsSuccess(*final_); }
    bool TimedOut() const { return timedOut_; }
    // What the job waited for when the time-out ended the wait.
    JobWait TimedOutWaiting() const { return timedOutWait_; }
    // The spooler's reasons for holding the job, as last told.
    const QString& HeldReasons() const { return heldReasons_; }
    bool Interrupted() const { return interrupted_; }
    const QString& LastMessage() const { return lastMessage_; }
    // What the printer was asked after the jobs, if anything: "size", "bytes" or
    // "unverifiable" (with the reason); empty when it was not asked.
    const QString& VerifiedAs() const { return verifiedAs_; }
    const QString& VerifyReason() const { return verifyReason_; }

private:
    void Pass(const QString& text);

    Sink sink_;
    double timeoutSeconds_;
    Interruption& interruption_;
    std::optional<Outcome> final_;
    bool timedOut_ = false;
    JobWait timedOutWait_ = JobWait::None;
    QString heldReasons_;
    bool interrupted_ = false;
    QString lastMessage_;
    QString verifiedAs_;
    QString verifyReason_;
};

}  // namespace orv::cli
