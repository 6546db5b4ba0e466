// The print job channel with a scripted user and no window at all: what it tells, asks and
// shows goes through JobUser alone.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/PrintJobChannel.h"
#include "support/FakeSpooler.h"
#include "support/QtPrinters.h"
#include "support/ScriptedJobUser.h"

namespace orv {
namespace {

using Message = test::ScriptedJobUser::Message;

class ChannelUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_.AddPrinter("Alpha_1000", "Alpha 1000 PS");
        QFile file(dir_.filePath("a.icc"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("profile");
        request_.printerName = "Alpha_1000";
        request_.headerPieces = {"H"};
        request_.bodyFile = file.fileName();
        request_.trailer = "T";
        request_.followUpPieces = {"R"};
        request_.undoText = "U";
        request_.storeName = "a.icc";
    }

    void Send() {
        PrintJobChannel channel(user_, &fake_);
        channel.SendDownloadJob(request_);
    }

    QTemporaryDir dir_;
    FakeSpooler fake_;
    test::ScriptedJobUser user_;
    JobRequest request_;
};

TEST_F(ChannelUserTest, ProgressAndOutcomeGoToTheUser) {
    fake_.SetJobStatuses(1, {0, 0x02});
    fake_.SetJobStatuses(2, {0x02});
    user_.retryAnswers = {true};
    Send();
    EXPECT_EQ(fake_.Doc(1).Bytes(), "HprofileT");
    // Up from the start of the transfer; the bar follows the body, then stands full.
    EXPECT_EQ(user_.ProgressLog(),
              (std::vector<std::string>{"show Estado de la Descarga", "pos 9999", "pos 9999",
                                        "step", "end"}));
    EXPECT_EQ(user_.Messages(),
              (std::vector<Message>{{kMbRetryCancel, OutcomeText(Outcome::RetryQuestion)},
                                    {kMbIconInformation, OutcomeText(Outcome::Downloaded)}}));
    EXPECT_EQ(fake_.OpenHandles(), 0);
}

TEST_F(ChannelUserTest, GivingUpDuringTheTransferThrowsTheDocumentAway) {
    QFile file(request_.bodyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100 * 1024, 'p'));
    file.close();
    fake_.SetFetchHook([](std::uint32_t, int) { ADD_FAILURE() << "a thrown-away job is watched"; });
    int writes = 0;
    // The spooler takes the 20th chunk while the user presses Cancelar.
    user_.onProgress = [&](int) {
        if (++writes == 20)
            user_.Cancel();
    };
    Send();
    ASSERT_EQ(fake_.Documents().size(), 1u);
    EXPECT_TRUE(fake_.Doc(1).aborted);
    EXPECT_FALSE(fake_.Doc(1).ended);
    EXPECT_LE(fake_.Doc(1).writes.size(), 1u + 21u);
    EXPECT_TRUE(user_.Messages().empty());
    EXPECT_EQ(user_.ProgressLog().back(), "end");
    EXPECT_EQ(fake_.OpenHandles(), 0);
}

TEST_F(ChannelUserTest, GivingUpWhileWatchingDeletesTheJobAndSaysNothing) {
    fake_.SetJobStatuses(1, std::vector<std::uint32_t>(20, 0));
    user_.onPause = [&] {
        if (user_.Pauses() == 3)
            user_.Cancel();
    };
    Send();
    EXPECT_TRUE(fake_.Doc(1).deleted);
    EXPECT_EQ(fake_.Documents().size(), 1u);
    EXPECT_TRUE(user_.Messages().empty());
    EXPECT_EQ(user_.ProgressLog().back(), "end");
    EXPECT_EQ(fake_.OpenHandles(), 0);
}

TEST_F(ChannelUserTest, GivingUpWhileThePrinterTakesTheJobLetsItFinishAndSendsNothingMore) {
    fake_.SetJobStatuses(1, {kJobStatusPrinting, kJobStatusPrinting, kJobStatusPrinting});
    user_.onPause = [&] { user_.Cancel(); };
    Send();
    EXPECT_FALSE(fake_.Doc(1).deleted);
    EXPECT_EQ(fake_.Doc(1).fetches, 4);       // watched until it left the queue
    EXPECT_EQ(fake_.Documents().size(), 1u);  // no registration job
    EXPECT_EQ(user_.Messages(),
              (std::vector<Message>{{kMbIconWarning, OutcomeText(Outcome::SeenThrough, "a.icc")}}));
    EXPECT_EQ(fake_.OpenHandles(), 0);
}

// The user gives up while the job waits, and the last look before the cancel finds CUPS
// sending it: it is never cut (that left a truncated file and, with the delete job after it,
// cost printers the profile they held); it is seen through, and nothing follows it.
TEST_F(ChannelUserTest, GivingUpAsThePrinterBeginsToTakeTheJobNeverCutsIt) {
    fake_.SetJobStatuses(1, {0, kJobStatusPrinting, kJobStatusPrinting});
    user_.onPause = [&] { user_.Cancel(); };
    Send();
    EXPECT_FALSE(fake_.Doc(1).deleted);
    EXPECT_EQ(fake_.Documents().size(), 1u);
    EXPECT_EQ(fake_.Calls(FakeSpooler::Call::DeleteJob), 0);
    EXPECT_EQ(user_.Outcomes(), std::vector<Outcome>{Outcome::SeenThrough});
}

// The window's Cancelar and the command line's signals end the wait within seconds: a job the
// printer keeps taking is then left to the spooler to finish, never cut, and never registered.
TEST_F(ChannelUserTest, AJobStillBeingSentWhenPatienceEndsIsLeftToFinish) {
    fake_.SetJobStatuses(1, std::vector<std::uint32_t>(50, kJobStatusPrinting));
    user_.seeThroughMs = 0;
    user_.cutWhenSeenThroughTooLong = false;
    user_.onPause = [&] { user_.Cancel(); };
    Send();
    EXPECT_FALSE(fake_.Doc(1).deleted);
    EXPECT_EQ(fake_.Documents().size(), 1u);
    EXPECT_EQ(user_.Outcomes(), std::vector<Outcome>{Outcome::LeftSending});
    EXPECT_EQ(fake_.OpenHandles(), 0);
}

// CUPS no longer knows the job (history off, restarted) and its end was not seen: the
// outcome is unknown, never success, and no registration follows.
TEST_F(ChannelUserTest, AJobTheSpoolerForgotIsUnknownNeverSuccess) {
    fake_.SetJobStatuses(1, {0, kJobStatusPrinting});
    fake_.ForgetJob(1);
    Send();
    EXPECT_EQ(fake_.Documents().size(), 1u);
    EXPECT_EQ(user_.Outcomes(), std::vector<Outcome>{Outcome::Unknown});
    EXPECT_EQ(fake_.OpenHandles(), 0);
}

// A job held by someone else is told at each look (with the spooler's reasons); once it is
// released the download goes on.
TEST_F(ChannelUserTest, AHeldJobIsToldUntilReleased) {
    fake_.SetJobStatuses(1, {kJobStatusPaused, kJobStatusPaused, 0});
    Send();
    EXPECT_EQ(user_.Outcomes(),
              (std::vector<Outcome>{Outcome::Held, Outcome::Held, Outcome::Downloaded}));
}

// A printer that takes no more of the job for the user's whole patience is hung: the job is
// cut as a fault and the delete job for the name follows.
TEST_F(ChannelUserTest, AHungPrinterHasItsJobCutAndUndone) {
    fake_.SetJobStatuses(1, std::vector<std::uint32_t>(20, kJobStatusPrinting));
    user_.impatientWith = JobWait::Sending;
    Send();
    EXPECT_TRUE(fake_.Doc(1).deleted);
    ASSERT_EQ(fake_.Documents().size(), 2u);
    EXPECT_EQ(fake_.Doc(2).Bytes(), "U");
    EXPECT_EQ(user_.Outcomes(), std::vector<Outcome>{Outcome::Undone});
}

// The printer had begun to take the job, then the spooler stopped sending it (the link
// dropped, the queue stopped) and the user gives up: part of the file may be on the printer
// under the real name, so the delete job for that name follows, and one box says so.
TEST_F(ChannelUserTest, GivingUpAJobCutShortOnThePrinterSendsTheDeleteJob) {
    fake_.SetJobStatuses(1, {kJobStatusPrinting, kJobStatusOffline, kJobStatusOffline});
    int pauses = 0;
    user_.onPause = [&] {
        if (++pauses == 2)  // after the off-line look
            user_.Cancel();
    };
    Send();
    EXPECT_TRUE(fake_.Doc(1).deleted);
    ASSERT_EQ(fake_.Documents().size(), 2u);
    EXPECT_EQ(fake_.Doc(2).Bytes(), "U");
    EXPECT_EQ(user_.Messages(),
              (std::vector<Message>{{kMbIconWarning, OutcomeText(Outcome::Offline)},
                                    {kMbIconWarning, OutcomeText(Outcome::Undone, "a.icc")}}));
    EXPECT_EQ(fake_.OpenHandles(), 0);
}

// The printer reports an error that needs a person while it takes the job (a state reason of
// error severity): whatever it stored is in doubt, so the user gets the error box, never
// success, and no registration job follows.
TEST_F(ChannelUserTest, PrinterErrorWhileItTakesTheJobIsNeverSuccess) {
    fake_.SetJobStatuses(1, {kJobStatusPrinting, kJobStatusPrinting | kJobStatusUserIntervention,
                             kJobStatusPrinting});
    Send();
    EXPECT_EQ(fake_.Documents().size(), 1u);
    ASSERT_EQ(user_.Messages().size(), 1u);
    EXPECT_EQ(user_.Messages()[0].style, unsigned(kMbIconError));
    EXPECT_EQ(user_.Outcomes()[0], Outcome::PrinterError);
    EXPECT_EQ(fake_.OpenHandles(), 0);
}

// A job given up before the spooler began to send it leaves the printer untouched: no delete
// job, no box.
TEST_F(ChannelUserTest, GivingUpAJobNotYetSentSendsNothingMore) {
    fake_.SetJobStatuses(1, {0, 0, 0});
    user_.onPause = [&] { user_.Cancel(); };
    Send();
    EXPECT_TRUE(fake_.Doc(1).deleted);
    EXPECT_EQ(fake_.Documents().size(), 1u);
    EXPECT_TRUE(user_.Messages().empty());
}

}  // namespace
}  // namespace orv
