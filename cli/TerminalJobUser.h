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
    void Trigger();
    bool Triggered() const { return triggered_.load(); }
    // Waits up to `milliseconds`; returns early once triggered.
    void Wait(int milliseconds);

private:
    std::atomic<bool> triggered_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
};

// The user of one job on a terminal, without anyone to answer: every message the window
// would show is passed on as it is, the retry question is answered Retry while the printer
// has been in trouble (off line, paused, in error) for less than the time-out and Cancel
// after it, and an interruption gives the job up.
class TerminalJobUser : public JobUser {
public:
    using Clock = std::chrono::steady_clock;
    // Receives each message the window would show, once per run of the same message.
    using Sink = std::function<void(const QString& text)>;

    TerminalJobUser(Sink sink, double timeoutSeconds, Interruption& interruption,
                    std::function<Clock::time_point()> clock = &Clock::now);

    void Tell(const JobNews& news) override;
    bool AskRetry(const JobNews& question) override;
    void ShowProgress(const QString&) override {}
    void SetProgress(int) override {}
    void StepProgress() override {}
    void EndProgress() override {}
    bool CancelRequested() override;
    void Pause(int milliseconds) override;

    // What became of the job: the final outcome the channel told, if it told one (a job given
    // up before it reached the spooler ends without one).
    const std::optional<Outcome>& Final() const { return final_; }
    bool Succeeded() const { return final_ && IsSuccess(*final_); }
    bool TimedOut() const { return timedOut_; }
    bool Interrupted() const { return interrupted_; }
    const QString& LastMessage() const { return lastMessage_; }

private:
    // The printer is in trouble now; true once that has lasted the whole time-out.
    bool TroubleOutlasted();
    void Pass(const QString& text);

    Sink sink_;
    Clock::duration timeout_;
    Interruption& interruption_;
    std::function<Clock::time_point()> clock_;
    bool inTrouble_ = false;
    Clock::time_point troubleSince_;
    std::optional<Outcome> final_;
    bool timedOut_ = false;
    bool interrupted_ = false;
    QString lastMessage_;
};

}  // namespace orv::cli
