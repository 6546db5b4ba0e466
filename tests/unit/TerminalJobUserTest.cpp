// The command line's job user: who answers for nobody at the terminal.
#include <gtest/gtest.h>

#include <thread>

#include "cli/TerminalJobUser.h"

namespace orv::cli {
namespace {

using Clock = TerminalJobUser::Clock;

class TerminalJobUserTest : public ::testing::Test {
protected:
    TerminalJobUser Make(double timeoutSeconds) {
        return TerminalJobUser([this](const QString& text) { told_.push_back(text); },
                               timeoutSeconds, interruption_, [this] { return now_; });
    }
    void Advance(double seconds) {
        now_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    Interruption interruption_;
    Clock::time_point now_{};
    std::vector<QString> told_;
};

TEST_F(TerminalJobUserTest, AnOffLinePrinterIsWaitedForUpToTheTimeOut) {
    TerminalJobUser user = Make(60);
    const JobNews offline{Outcome::Offline};
    user.Tell(offline);
    Advance(59.9);
    user.Tell(offline);
    EXPECT_FALSE(user.CancelRequested());
    Advance(0.1);
    user.Tell(offline);
    EXPECT_TRUE(user.CancelRequested());
    EXPECT_TRUE(user.TimedOut());
    EXPECT_FALSE(user.Succeeded());
    // Told once, not at every look at the job.
    EXPECT_EQ(told_.size(), 1u);
}

TEST_F(TerminalJobUserTest, TheRetryQuestionIsRetryUntilTheTimeOutThenCancel) {
    TerminalJobUser user = Make(5);
    const JobNews question{Outcome::RetryQuestion};
    EXPECT_TRUE(user.AskRetry(question));
    Advance(4);
    EXPECT_TRUE(user.AskRetry(question));
    Advance(1);
    EXPECT_FALSE(user.AskRetry(question));
    EXPECT_TRUE(user.TimedOut());
}

TEST_F(TerminalJobUserTest, TheOutcomeIsTheValueTold) {
    TerminalJobUser user = Make(60);
    user.Tell({Outcome::Downloaded});
    EXPECT_TRUE(user.Succeeded());
    EXPECT_EQ(user.Final(), Outcome::Downloaded);
    interruption_.Trigger();
    EXPECT_FALSE(user.Interrupted());  // an interruption after success changes nothing
}

TEST_F(TerminalJobUserTest, AnErrorEndsNothingByItselfButIsNoSuccess) {
    TerminalJobUser user = Make(60);
    user.Tell({Outcome::WriteFailed});
    EXPECT_FALSE(user.Succeeded());
    EXPECT_EQ(user.Final(), Outcome::WriteFailed);
    EXPECT_FALSE(user.TimedOut());
    EXPECT_EQ(user.LastMessage(), OutcomeText(Outcome::WriteFailed));
}

TEST_F(TerminalJobUserTest, AnInterruptionGivesUpAndEndsAPauseAtOnce) {
    TerminalJobUser user = Make(60);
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
