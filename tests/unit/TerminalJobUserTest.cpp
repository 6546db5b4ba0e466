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
        return TerminalJobUser(
            [this](const QString& text, unsigned style) {
                told_.push_back({text, style});
            },
            timeoutSeconds, interruption_, [this] { return now_; });
    }
    void Advance(double seconds) {
        now_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    Interruption interruption_;
    Clock::time_point now_{};
    std::vector<std::pair<QString, unsigned>> told_;
};

TEST_F(TerminalJobUserTest, AnOffLinePrinterIsWaitedForUpToTheTimeOut) {
    TerminalJobUser user = Make(60);
    const QString offline = QStringLiteral("La impresora está fuera de línea");
    user.Tell(offline, kMbIconWarning);
    Advance(59.9);
    user.Tell(offline, kMbIconWarning);
    EXPECT_FALSE(user.CancelRequested());
    Advance(0.1);
    user.Tell(offline, kMbIconWarning);
    EXPECT_TRUE(user.CancelRequested());
    EXPECT_TRUE(user.TimedOut());
    EXPECT_FALSE(user.Succeeded());
    // Told once, not at every look at the job.
    EXPECT_EQ(told_.size(), 1u);
}

TEST_F(TerminalJobUserTest, TheRetryQuestionIsRetryUntilTheTimeOutThenCancel) {
    TerminalJobUser user = Make(5);
    const QString question = QStringLiteral("Se ha producido un error durante la descarga");
    EXPECT_TRUE(user.AskRetry(question));
    Advance(4);
    EXPECT_TRUE(user.AskRetry(question));
    Advance(1);
    EXPECT_FALSE(user.AskRetry(question));
    EXPECT_TRUE(user.TimedOut());
}

TEST_F(TerminalJobUserTest, TheOutcomeIsTheInformationMessage) {
    TerminalJobUser user = Make(60);
    user.Tell(QStringLiteral("El archivo seleccionado se ha descargado correctamente"),
              kMbIconInformation);
    EXPECT_TRUE(user.Succeeded());
    interruption_.Trigger();
    EXPECT_FALSE(user.Interrupted());  // an interruption after success changes nothing
}

TEST_F(TerminalJobUserTest, AnErrorEndsNothingByItselfButIsNoSuccess) {
    TerminalJobUser user = Make(60);
    user.Tell(QStringLiteral("No se pudo escribir a la impresora!"), kMbIconError);
    EXPECT_FALSE(user.Succeeded());
    EXPECT_FALSE(user.TimedOut());
    EXPECT_EQ(user.LastMessage(), QStringLiteral("No se pudo escribir a la impresora!"));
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
