/*
 * Implements a shared interruption signal and a job user that relays spooler news to a text sink.
 * Interruption is set from one thread and polled or waited on by others, so a trigger wakes any
 * Pause at once. TerminalJobUser drops repeated messages and records the final outcome, held
 * reasons, verification and timeout. Once interrupted or timed out, it asks for cancellation and
 * shortens its waits.
 */
#include "cli/TerminalJobUser.h"

#include "core/PrinterQuery.h"

namespace orv::cli {

void Interruption::Trigger() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first trigger stamps the time, so OlderThan counts from the first interrupt.
        if (!triggered_)
            at_ = Clock::now().time_since_epoch().count();
        triggered_ = true;
    }
    // Wakes every Wait so a pause ends early instead of running its full length.
    wake_.notify_all();
}

bool Interruption::OlderThan(double seconds) const {
    // Before any trigger `at_` holds no stamp, so `triggered_` is checked first; OlderThan(2.0)
    // turns true once more than two seconds pass after the trigger.
    return triggered_ &&
           Clock::now().time_since_epoch().count() - at_.load() >
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))
                   .count();
}

void Interruption::Wait(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate returns at once if already triggered and ignores spurious wakeups.
    wake_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                   [this] { return triggered_.load(); });
}

TerminalJobUser::TerminalJobUser(Sink sink, double timeoutSeconds, Interruption& interruption)
    : sink_(std::move(sink)), timeoutSeconds_(timeoutSeconds), interruption_(interruption) {}

void TerminalJobUser::Pass(const QString& text) {
    // A printer that stays off line is reported at every look; once is enough on a terminal.
    if (text == lastMessage_)
        return;
    lastMessage_ = text;
    sink_(text);
}

void TerminalJobUser::Verified(const Verification& verification, VerifyMode mode) {
    if (verification.verdict == StoredVerdict::kUnverifiable) {
        verifiedAs_ = QStringLiteral("unverifiable");
        verifyReason_ = QString::fromStdString(verification.reason);
        // Said once, beside the outcome the spooler gave.
        sink_(QStringLiteral("the printer could not be asked what it holds (%1); the outcome "
                             "is the spooler's")
                  .arg(verifyReason_));
    } else {
        verifiedAs_ = QString::fromLatin1(VerifyModeName(mode));
        verifyReason_.clear();
    }
}

void TerminalJobUser::Tell(const JobNews& news) {
    Pass(NewsText(news));
    if (IsFinal(news.outcome))
        final_ = news.outcome;
    if (news.outcome == Outcome::Held)
        heldReasons_ = news.subject;
}

bool TerminalJobUser::AskRetry(const JobNews& question) {
    Pass(NewsText(question));
    return !CancelRequested();
}

bool TerminalJobUser::WaitedTooLong(JobWait wait, double seconds) {
    // The timeout is reported once; later calls return false.
    if (timedOut_ || seconds < timeoutSeconds_)
        return false;
    timedOut_ = true;
    timedOutWait_ = wait;
    return true;
}

int TerminalJobUser::SeeThroughMs() {
    // A timeout of 30 seconds gives 30000 ms until interrupted.
    return interrupted_ ? kInterruptedSeeThroughMs : static_cast<int>(timeoutSeconds_ * 1000);
}

int TerminalJobUser::CancelPatienceMs() {
    return interrupted_ ? kInterruptedCancelMs : static_cast<int>(timeoutSeconds_ * 1000);
}

bool TerminalJobUser::CancelRequested() {
    // An interrupt after success is ignored, and once set `interrupted_` stays set.
    if (interruption_.Triggered() && !Succeeded())
        interrupted_ = true;
    return interrupted_ || timedOut_;
}

void TerminalJobUser::Pause(int milliseconds) {
    interruption_.Wait(milliseconds);
}

}  // namespace orv::cli
