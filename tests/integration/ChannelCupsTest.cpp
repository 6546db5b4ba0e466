// The print job channel against a private cupsd: what reaches the printer, and what the user
// is told when the queue, the job or cupsd itself goes wrong.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/DownloadRequest.h"
#include "core/JobText.h"
#include "core/PrintJobChannel.h"
#include "gui/WindowJobUser.h"
#include "platform/CupsSpooler.h"
#include "support/CupsHarness.h"
#include "support/GuiWait.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

using test::PressCancelar;

using test::CupsHarness;
using test::RunCommand;

const QString kSuccess = OutcomeText(Outcome::Downloaded);
const QString kSpooler = OutcomeText(Outcome::SpoolerFailed);
const QString kOffline = OutcomeText(Outcome::Offline);
const QString kDeleted = OutcomeText(Outcome::JobFailed);
const QString kOpen =
    "No se ha podido abrir la impresora seleccionada. Vuelva a instalar el driver seleccionado.";
constexpr Location kDisk = Location::Disk;

struct Box {
    unsigned style;
    QString text;
    bool operator==(const Box&) const = default;
};

void PrintTo(const Box& box, std::ostream* os) {
    *os << std::hex << box.style << ":" << box.text.toStdString();
}

// Every byte value, then random bytes: enough for many 1024-byte chunks and 64 KB pieces.
QByteArray ProfileBytes(std::size_t size) {
    QByteArray bytes("\x00\x0a\x1b\xff\r\n", 6);
    for (int c = 0; c < 256; ++c)
        bytes += static_cast<char>(c);
    std::mt19937 random(7);
    while (static_cast<std::size_t>(bytes.size()) < size)
        bytes += static_cast<char>(random() & 0xff);
    return bytes;
}

// Lines of lpstat -o for a queue: its jobs that have not ended, or all of them.
int JobCount(const std::string& queue, bool all) {
    std::string out =
        RunCommand(std::string("lpstat -W ") + (all ? "all" : "not-completed") + " -o " + queue)
            .output;
    return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
}

// The CUPS spooler, counting the documents the channel starts on it.
class CountingSpooler : public CupsSpooler {
public:
    std::uint32_t StartDocPrinter(PrinterHandle handle, const DocInfo& doc) override {
        ++started;
        return CupsSpooler::StartDocPrinter(handle, doc);
    }
    int started = 0;
};

class ChannelCupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness_.Ready()) << harness_.Error();
        ModalHost::Reset();
        ModalHost::SetScripted(true);
        sheet_.show();
        page_ = new QWidget(&sheet_);
        page_->setObjectName("128");
        SetMainWindow(&sheet_);
        body_ = ProfileBytes(300 * 1024);
        bodyPath_ = dir_.filePath("sRGB.icc");
        QFile file(bodyPath_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body_);
        file.close();
        // After the harness: the spooler reads CUPS_SERVER when it is made.
        spooler_ = std::make_unique<CountingSpooler>();
    }
    void TearDown() override {
        SetMainWindow(nullptr);
        ModalHost::Reset();
    }

    // The download of sRGB.icc to Disk, as the profile page builds it.
    JobRequest Download(const QString& queue) const {
        return MakeDownloadRequest(queue, kDisk, "sRGB.icc", bodyPath_);
    }

    void Send(const JobRequest& r) {
        WindowJobUser user(page_);
        PrintJobChannel channel(user, spooler_.get());
        channel.SetPollInterval(20);
        // A channel that keeps watching would hang the test: give up as the user would.
        bool gaveUp = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            gaveUp = true;
            PressCancelar();
        });
        watchdog.start(60000);
        user.Run([&] { channel.SendDownloadJob(r); });
        EXPECT_FALSE(gaveUp) << "the job was still watched after a minute";
    }

    std::vector<Box> Boxes() const {
        std::vector<Box> boxes;
        for (const ShownModal& m : ModalHost::Shown()) {
            EXPECT_EQ(m.owner, page_);
            boxes.push_back({m.style, m.text});
        }
        return boxes;
    }

    CupsHarness harness_;
    std::unique_ptr<CountingSpooler> spooler_;
    QTemporaryDir dir_;
    QWidget sheet_;
    QWidget* page_ = nullptr;
    QByteArray body_;
    QString bodyPath_;
};

TEST_F(ChannelCupsTest, DownloadAndDeleteReachThePrinterInOrderByteForByte) {
    int port = harness_.StartListener();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(harness_.AddQueue("alpha", "Alpha 1000 PS", port));
    const JobRequest download = Download("alpha");
    Send(download);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{kMbIconInformation, kSuccess}}));

    std::string transfer = download.headerPieces[0] + download.headerPieces[1] +
                           EncodeHex(std::string_view(body_.constData(), body_.size())) +
                           download.trailer;
    auto got1 = harness_.WaitForConnection(1);
    auto got2 = harness_.WaitForConnection(2);
    ASSERT_TRUE(got1 && got2);
    EXPECT_TRUE(*got1 == transfer)
        << "transfer differs: " << got1->size() << " bytes, not " << transfer.size();
    EXPECT_EQ(*got2, download.followUpPieces[0] + download.followUpPieces[1]);

    ModalHost::ClearShown();
    JobRequest remove;
    remove.printerName = "alpha";
    remove.deleteText = DeleteText(kDisk, "sRGB.icc");
    remove.shownName = "sRGB.icc";
    WindowJobUser user(page_);
    PrintJobChannel channel(user, spooler_.get());
    user.Run([&] { channel.SendDeleteJob(remove); });
    EXPECT_EQ(Boxes(), (std::vector<Box>{{kMbIconInformation,
                                          "Su solicitud de borrar sRGB.icc se ha enviado a la "
                                          "impresora"}}));
    auto got3 = harness_.WaitForConnection(3);
    ASSERT_TRUE(got3);
    EXPECT_EQ(*got3, remove.deleteText);
    EXPECT_EQ(harness_.Connections(), 3);
}

// The printer does not answer for a long while, so the job stays in the queue, processing,
// until someone cancels it with the cancel command.
TEST_F(ChannelCupsTest, JobCancelledFromOutsideEndsTheDownload) {
    ASSERT_TRUE(harness_.AddQueue("slow", "Alpha 1000 PS", CupsHarness::UnusedPort(), 60));
    int cancelled = -1;
    QTimer::singleShot(300, [&] { cancelled = RunCommand("cancel -a slow").exitCode; });
    Send(Download("slow"));
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{kMbIconWarning, kDeleted}}));
    EXPECT_EQ(spooler_->started, 1) << "a registration job followed";
    EXPECT_EQ(JobCount("slow", true), 1);
}

// The printer cannot be reached: the error policy stops the queue, and the transfer job is
// off line at every fetch until the user gives up in the progress window. CUPS had begun to
// send it, so (as it cannot tell a printer being reached from one taking the bytes) the
// delete job for the name follows and waits for the printer; one box says so.
TEST_F(ChannelCupsTest, OfflineQueueUntilCancelarDeletesTheJob) {
    ASSERT_TRUE(harness_.AddQueue("dead", "Alpha 1000 PS", CupsHarness::UnusedPort(), 1));
    int offlineBoxes = 0;
    ModalHost::SetObserver([&](const ShownModal& m) {
        if (m.text == kOffline && ++offlineBoxes == 2)
            PressCancelar();
    });
    Send(Download("dead"));
    EXPECT_EQ(Boxes(),
              (std::vector<Box>{{kMbIconWarning, kOffline},
                                {kMbIconWarning, kOffline},
                                {kMbIconWarning, OutcomeText(Outcome::Undone, "sRGB.icc")}}));
    EXPECT_TRUE(test::PollUntil([] { return JobCount("dead", false) == 1; }))
        << "the transfer job is still in the queue";
    EXPECT_EQ(JobCount("dead", true), 2);
    EXPECT_EQ(spooler_->started, 2);
    EXPECT_TRUE(sheet_.isEnabled());
}

// Without cupsd nothing may pass for success: not while a job is watched, and not when a
// download or a delete starts.
TEST_F(ChannelCupsTest, CupsdGoneIsNeverSuccess) {
    int port = harness_.StartListener();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(harness_.AddQueue("alpha", "Alpha 1000 PS", port));
    ASSERT_EQ(RunCommand("cupsdisable alpha").exitCode, 0);
    bool stopped = false;
    ModalHost::SetObserver([&](const ShownModal& m) {
        if (m.text == kOffline && !stopped)
            stopped = harness_.StopCups();
    });
    Send(Download("alpha"));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{kMbIconWarning, kOffline}, {kMbIconWarning, kSpooler}}));
    // A fetch that cannot reach cupsd must not pass for a job that has left the queue.
    EXPECT_EQ(spooler_->started, 1) << "a registration job was started";

    ModalHost::ClearShown();
    Send(Download("alpha"));
    JobRequest remove;
    remove.printerName = "alpha";
    remove.deleteText = DeleteText(kDisk, "sRGB.icc");
    remove.shownName = "sRGB.icc";
    WindowJobUser user(page_);
    PrintJobChannel channel(user, spooler_.get());
    user.Run([&] { channel.SendDeleteJob(remove); });
    EXPECT_EQ(Boxes(), (std::vector<Box>{{kMbIconError, kOpen}, {kMbIconError, kOpen}}));
    EXPECT_EQ(harness_.Connections(), 0);
}

}  // namespace
}  // namespace orv
