#include "cli/TerminalJobUser.h"

namespace orv::cli {

void Interruption::Trigger() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        triggered_ = true;
    }
    wake_.notify_all();
}

void Interruption::Wait(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                   [this] { return triggered_.load(); });
}

TerminalJobUser::TerminalJobUser(Sink sink, double timeoutSeconds, Interruption& interruption,
                                 std::function<Clock::time_point()> clock)
    : sink_(std::move(sink)),
      timeout_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(timeoutSeconds))),
      interruption_(interruption),
      clock_(std::move(clock)) {}

void TerminalJobUser::Pass(const QString& text) {
    // A printer that stays off line is reported at every look; once is enough on a terminal.
    if (text == lastMessage_)
        return;
    lastMessage_ = text;
    sink_(text);
}

bool TerminalJobUser::TroubleOutlasted() {
    const Clock::time_point now = clock_();
    if (!inTrouble_) {
        inTrouble_ = true;
        troubleSince_ = now;
    }
    if (now - troubleSince_ >= timeout_)
        timedOut_ = true;
    return timedOut_;
}

void TerminalJobUser::Tell(const JobNews& news) {
    Pass(NewsText(news));
    if (IsFinal(news.outcome)) {
        final_ = news.outcome;
    } else if (news.outcome == Outcome::Offline) {
        TroubleOutlasted();
    }
}

bool TerminalJobUser::AskRetry(const JobNews& question) {
    Pass(NewsText(question));
    return !TroubleOutlasted() && !CancelRequested();
}

bool TerminalJobUser::CancelRequested() {
    if (interruption_.Triggered() && !Succeeded())
        interrupted_ = true;
    return interrupted_ || timedOut_;
}

void TerminalJobUser::Pause(int milliseconds) {
    interruption_.Wait(milliseconds);
}

}  // namespace orv::cli
