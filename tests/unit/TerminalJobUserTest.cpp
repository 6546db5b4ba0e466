// The command line's job user: who answers for nobody at the terminal.
#include <gtest/gtest.h>

#include <thread>

#include "cli/TerminalJobUser.h"

namespace orv::cli {
namespace {

using Clock = TerminalJobUser::Clock;

class TerminalJobUserTest : public ::testing::Test {
protected:
    // Each user reports its messages into told_ and shares the fixture's interruption_, so a test
    // can trigger an interruption and read what was said.
    TerminalJobUser Make(double timeoutSeconds) {
        return TerminalJobUser([this](const QString& text) { told_.push_back(text); },
                               timeoutSeconds, interruption_);
    }

    Interruption interruption_;
    std::vector<QString> told_;
};

TEST_F(TerminalJobUserTest, EveryWaitIsBoundedByTheTimeOut) {
    for (JobWait wait :
         {JobWait::Queued, JobWait::Offline, JobWait::Held, JobWait::Error, JobWait::Sending}) {
        TerminalJobUser user = Make(60);
        // 59.9 s is under the 60 s time-out, and exactly 60 s is too long. Crossing the limit also
        // requests cancellation and records which wait ran over.
        EXPECT_FALSE(user.WaitedTooLong(wait, 59.9));
        EXPECT_FALSE(user.CancelRequested());
        EXPECT_TRUE(user.WaitedTooLong(wait, 60));
        EXPECT_TRUE(user.CancelRequested());
        EXPECT_TRUE(user.TimedOut());
        EXPECT_EQ(user.TimedOutWaiting(), wait);
        EXPECT_FALSE(user.Succeeded());
    }
}

TEST_F(TerminalJobUserTest, NewsIsToldOnceAndTheRetryQuestionIsRetryUntilGivenUp) {
    TerminalJobUser user = Make(5);
    const JobNews offline{Outcome::Offline};
    user.Tell(offline);
    user.Tell(offline);
    // The same news told twice is passed on once.
    EXPECT_EQ(told_.size(), 1u);  // not at every look at the job
    EXPECT_FALSE(user.Final().has_value());
    // The retry question is answered yes until the time-out is reached. Waiting 5 s against a 5 s
    // time-out then turns the answer to no.
    EXPECT_TRUE(user.AskRetry({Outcome::RetryQuestion}));
    user.WaitedTooLong(JobWait::Error, 5);
    EXPECT_FALSE(user.AskRetry({Outcome::RetryQuestion}));
    // A Held outcome carries its reason text, which HeldReasons gives back.
    user.Tell({Outcome::Held, "job-hold-until-specified"});
    EXPECT_EQ(user.HeldReasons(), "job-hold-until-specified");
}

TEST_F(TerminalJobUserTest, AJobBeingSentWhenInterruptedIsSeenThroughBrieflyThenLeft) {
    TerminalJobUser user = Make(60);
    // Before any interruption, the see-through time is the time-out in milliseconds: 60 s gives
    // 60000.
    EXPECT_EQ(user.SeeThroughMs(), 60000);
    EXPECT_TRUE(user.CutWhenSeenThroughTooLong());  // a printer that takes nothing is hung
    interruption_.Trigger();
    EXPECT_TRUE(user.CancelRequested());
    // After an interruption it drops to kInterruptedSeeThroughMs.
    EXPECT_EQ(user.SeeThroughMs(), TerminalJobUser::kInterruptedSeeThroughMs);
    EXPECT_FALSE(user.CutWhenSeenThroughTooLong());  // never cut because of a signal
}

TEST_F(TerminalJobUserTest, TheOutcomeIsTheValueTold) {
    TerminalJobUser user = Make(60);
    user.Tell({Outcome::Downloaded});
    EXPECT_TRUE(user.Succeeded());
    EXPECT_EQ(user.Final(), Outcome::Downloaded);
    interruption_.Trigger();
    // Once Downloaded has been told, a later trigger is not reported as an interruption.
    EXPECT_FALSE(user.Interrupted());  // an interruption after success changes nothing
}

TEST_F(TerminalJobUserTest, AnErrorEndsNothingByItselfButIsNoSuccess) {
    TerminalJobUser user = Make(60);
    user.Tell({Outcome::WriteFailed});
    EXPECT_FALSE(user.Succeeded());
    EXPECT_EQ(user.Final(), Outcome::WriteFailed);
    EXPECT_FALSE(user.TimedOut());
    // LastMessage is the OutcomeText of the last outcome told.
    EXPECT_EQ(user.LastMessage(), OutcomeText(Outcome::WriteFailed));
}

TEST_F(TerminalJobUserTest, AnInterruptionGivesUpAndEndsAPauseAtOnce) {
    TerminalJobUser user = Make(60);
    // The trigger comes from another thread while Pause waits for up to 60000 ms. The 30 s bound
    // shows the pause ended early without depending on exact timing.
    std::thread interrupter([this] { interruption_.Trigger(); });
    const auto start = std::chrono::steady_clock::now();
    user.Pause(60000);
    interrupter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(user.CancelRequested());
    EXPECT_TRUE(user.Interrupted());
}

}  // namespace
}  // namespace orv::cli
