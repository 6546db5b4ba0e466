/*
 * Drives PrintJobChannel against FakeSpooler and records message boxes through a scripted
 * ModalHost. A download opens the printer once and sends a transfer document (the header pieces,
 * the hex-encoded body in chunks, then the trailer), followed by a registration document on the
 * same handle, watching the job statuses of each. The fixture shows a sheet as the main window,
 * owns the page that every box must belong to, adds three printers and writes a 2503-byte body;
 * `Send` runs one download through WindowJobUser. A table of failure rows pairs each failing call
 * or status sequence with the expected boxes, documents and abort state. Every row must end with
 * no open handle and the sheet enabled.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <cctype>

#include "core/PrintJobChannel.h"
#include "gui/CProgressDlg.h"
#include "gui/WindowJobUser.h"
#include "support/FakeSpooler.h"
#include "support/GuiWait.h"
#include "support/QtPrinters.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

using Call = FakeSpooler::Call;

// Expected texts come from the same OutcomeText the channel uses; only the open-failure text is
// spelled out.
const QString kSuccess = OutcomeText(Outcome::Downloaded);
const QString kWrite = OutcomeText(Outcome::WriteFailed);
const QString kSpooler = OutcomeText(Outcome::SpoolerFailed);
const QString kOffline = OutcomeText(Outcome::Offline);
const QString kDeleted = OutcomeText(Outcome::JobFailed);
const QString kRetry = OutcomeText(Outcome::RetryQuestion);
const QString kOpen =
    "No se ha podido abrir la impresora seleccionada. Vuelva a instalar el driver seleccionado.";

// Style and text of one shown box, compared with `==` against the expected lists.
struct Box {
    unsigned style;
    QString text;
    bool operator==(const Box&) const = default;
};

// Lets gtest print a mismatched box as hex style, a colon, then its text.
void PrintTo(const Box& box, std::ostream* os) {
    *os << std::hex << box.style << ":" << box.text.toStdString();
}

// Test encoding: each byte as two upper-case hex digits.
void Hex(const unsigned char* data, std::size_t size, std::string& out) {
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first: the body's bytes 00 0A FF become "000AFF", which DownloadSends...
        // checks.
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
}

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModalHost::Reset();
        ModalHost::SetScripted(true);
        sheet_.show();
        page_ = new QWidget(&sheet_);
        page_->setObjectName("128");
        // The sheet is the main window, so tests can see it disabled while a job runs.
        SetMainWindow(&sheet_);
        fake_.AddPrinter("Alpha_1000", "Alpha 1000 PS");
        fake_.AddPrinter("Beta_XPS", "Beta XPS Class Driver");
        fake_.AddPrinter("Gamma_xps", "Gamma xps PS");
        // 3 + 2500 = 2503 bytes make chunks of 1024, 1024 and 455 bytes, which become 2048, 2048
        // and 910 hex characters.
        body_ = WriteFile("sRGB.icc", QByteArray("\x00\x0a\xff", 3) + QByteArray(2500, 'x'));
    }
    void TearDown() override {
        SetMainWindow(nullptr);
        ModalHost::Reset();
    }

    QString WriteFile(const QString& name, const QByteArray& bytes) {
        QString path = dir_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // Two header pieces and the trailer form the transfer; the two follow-up pieces form the
    // registration document.
    JobRequest Download(const QString& printer = "Alpha_1000") {
        JobRequest r;
        r.printerName = printer;
        r.headerPieces = {"HEADER\n", "(%disk0%x) df\n"};
        r.bodyFile = body_;
        r.bodyEncoding = Hex;
        r.trailer = ">TRAILER";
        r.followUpPieces = {"REG-HEADER", "REG-TEXT"};
        return r;
    }

    void Send(const JobRequest& r) {
        WindowJobUser user(page_);
        PrintJobChannel channel(user, &fake_);
        // A zero interval keeps status watching from sleeping between fetches.
        channel.SetPollInterval(0);
        user.Run([&] { channel.SendDownloadJob(r); });
    }

    std::vector<Box> Boxes() const {
        std::vector<Box> boxes;
        for (const ShownModal& m : ModalHost::Shown()) {
            // Every box must be owned by the page that ran the job.
            EXPECT_EQ(m.owner, page_);
            boxes.push_back({m.style, m.text});
        }
        return boxes;
    }

    std::string ExpectedTransfer() const {
        std::string hex;
        QFile f(body_);
        f.open(QIODevice::ReadOnly);
        QByteArray all = f.readAll();
        Hex(reinterpret_cast<const unsigned char*>(all.constData()), all.size(), hex);
        // The exact bytes the transfer document should hold.
        return "HEADER\n(%disk0%x) df\n" + hex + ">TRAILER";
    }

    QTemporaryDir dir_;
    FakeSpooler fake_;
    QWidget sheet_;
    QWidget* page_ = nullptr;
    QString body_;
};

TEST_F(ChannelTest, DownloadSendsTransferThenRegistrationOnOneHandle) {
    bool sawProgress = false;
    // Job 1 reports two clear statuses, then the watch ends.
    fake_.SetJobStatuses(1, {0, 0});
    // Runs at each status fetch on the spooler's side; the checks are moved onto the window
    // thread, where the widgets live.
    fake_.SetFetchHook([&](std::uint32_t, int) {
        test::OnWindowThread([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* p = qobject_cast<CProgressDlg*>(w); p && p->isVisible()) {
                    sawProgress = true;
                    EXPECT_EQ(GetDlgItemText(p, CProgressDlg::kStatusTextId),
                              "Estado de la Descarga");
                    // While the job is watched, the bar stands full at 10000 of 10000.
                    EXPECT_EQ(p->Bar()->value(), 10000);
                    EXPECT_EQ(p->Bar()->maximum(), 10000);
                }
            }
            EXPECT_FALSE(sheet_.isEnabled());
        });
    });
    Send(Download());
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(sheet_.isEnabled());
    ASSERT_EQ(fake_.Documents().size(), 2u);
    const auto& transfer = fake_.Doc(1);
    EXPECT_EQ(transfer.Bytes(), ExpectedTransfer());
    // One piece per header piece, one per 1024-byte chunk (2048 characters), the trailer.
    ASSERT_EQ(transfer.writes.size(), 2u + 3u + 1u);
    EXPECT_EQ(transfer.writes[2].size(), 2048u);
    EXPECT_EQ(transfer.writes[2].substr(0, 6), "000AFF");
    EXPECT_TRUE(transfer.ended);
    EXPECT_EQ(transfer.info.docName, "Color Profile");
    EXPECT_EQ(transfer.info.datatype, "RAW");
    const auto& reg = fake_.Doc(2);
    EXPECT_EQ(reg.writes, (std::vector<std::string>{"REG-HEADER", "REG-TEXT"}));
    EXPECT_TRUE(reg.ended);
    // The registration reuses the transfer's handle; the printer is opened only once.
    EXPECT_EQ(reg.handle, transfer.handle);
    EXPECT_EQ(fake_.Calls(Call::OpenPrinter), 1);
    EXPECT_EQ(fake_.OpenHandles(), 0);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{kMbIconInformation, kSuccess}}));
}

// One failure case: the spooler calls that fail, the status lists for jobs 1 and 2, and what the
// user should see afterwards.
struct FailureRow {
    const char* name;
    std::vector<FakeSpooler::Failure> failures;
    std::vector<std::uint32_t> transferStatuses;
    std::vector<std::uint32_t> registrationStatuses;
    std::vector<int> answers;  // queued message box answers
    std::vector<Box> boxes;
    int documents;  // documents started
    bool transferAborted;
};
// ctest names the row, not its bytes.
void PrintTo(const FailureRow& c, std::ostream* os) {
    *os << c.name;
}

// Judging by the row names, the third number counts the failing call and the fourth the document.
// For example, write 6 of document 1 is the trailer (2 header pieces + 3 chunks + trailer), and
// start 1 of document 2 is the registration's start. Statuses 0x20, 0x100 and 0x02 are the
// off-line, deleted and error flags.
const FailureRow kFailureRows[] = {
    {"open fails",
     {{Call::OpenPrinter, kErrorInvalidPrinterName}},
     {},
     {},
     {},
     {{kMbIconError, kOpen}},
     0,
     false},
    {"start fails",
     {{Call::StartDocPrinter, kErrorGenFailure, 1}},
     {},
     {},
     {},
     {{kMbIconWarning, kSpooler}},
     0,
     false},
    {"header write fails",
     {{Call::WritePrinter, kErrorGenFailure, 1, 1}},
     {},
     {},
     {},
     {{kMbIconError, kWrite}},
     1,
     true},
    {"chunk write fails",
     {{Call::WritePrinter, kErrorGenFailure, 4, 1}},
     {},
     {},
     {},
     {{kMbIconError, kWrite}},
     1,
     true},
    {"trailer write fails",
     {{Call::WritePrinter, kErrorGenFailure, 6, 1}},
     {},
     {},
     {},
     {{kMbIconError, kWrite}},
     1,
     true},
    {"transfer cannot end",
     {{Call::EndDocPrinter, kErrorGenFailure, 1, 1}},
     {},
     {},
     {},
     {{kMbIconWarning, kSpooler}},
     1,
     false},
    {"second start fails",
     {{Call::StartDocPrinter, kErrorGenFailure, 1, 2}},
     {},
     {},
     {},
     {{kMbIconWarning, kSpooler}},
     1,
     false},
    {"follow-up write fails",
     {{Call::WritePrinter, kErrorGenFailure, 2, 2}},
     {},
     {},
     {},
     {{kMbIconError, kWrite}},
     2,
     false},
    {"follow-up cannot end",
     {{Call::EndDocPrinter, kErrorGenFailure, 1, 2}},
     {},
     {},
     {},
     {{kMbIconWarning, kSpooler}},
     2,
     false},
    {"offline transfer: a box per fetch",
     {},
     {0x20, 0x20, 0, 0x20},
     {},
     {},
     {{kMbIconWarning, kOffline},
      {kMbIconWarning, kOffline},
      {kMbIconWarning, kOffline},
      {kMbIconInformation, kSuccess}},
     2,
     false},
    {"offline follow-up ends the download",
     {},
     {},
     {0x20, 0},
     {},
     {{kMbIconWarning, kOffline}},
     2,
     false},
    {"deleted transfer", {}, {0, 0x100}, {}, {}, {{kMbIconWarning, kDeleted}}, 1, false},
    {"deleted follow-up", {}, {}, {0x100}, {}, {{kMbIconWarning, kDeleted}}, 2, false},
    // A failed call before the watch leaves another error behind: only the size query
    // leaves 122, so the row fails when that query is dropped.
    {"error bit on transfer with 122 left: no box",
     {{Call::GetPrinterDriverName, kErrorGenFailure}},
     {0x02, 0x02},
     {},
     {},
     {{kMbIconInformation, kSuccess}},
     2,
     false},
    {"error bit on follow-up: retry then cancel",
     {},
     {},
     {0x02, 0x02, 0},
     {kIdRetry, kIdCancel},
     {{kMbRetryCancel, kRetry}, {kMbRetryCancel, kRetry}},
     2,
     false},
    {"error bit on follow-up: retry until it leaves",
     {},
     {},
     {0x02},
     {kIdRetry},
     {{kMbRetryCancel, kRetry}, {kMbIconInformation, kSuccess}},
     2,
     false},
    {"spooler unreachable while watching",
     {{Call::GetJob, kErrorSpoolerUnavailable, 2}},
     {0, 0, 0},
     {},
     {},
     {{kMbIconWarning, kSpooler}},
     1,
     false},
};

// The fixture's setup plus one FailureRow per instance.
class ChannelFailureTest : public ChannelTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(ChannelFailureTest, FailuresAndWatchingRules) {
    const FailureRow& row = GetParam();
    {
        // A fresh fake drops the printers and counts SetUp left, so only Alpha_1000 is added back.
        fake_ = FakeSpooler();
        fake_.AddPrinter("Alpha_1000", "Alpha 1000 PS");
        for (const auto& f : row.failures) {
            fake_.Fail(f);
        }
        // Job 1 is the transfer and job 2 the registration.
        fake_.SetJobStatuses(1, row.transferStatuses);
        fake_.SetJobStatuses(2, row.registrationStatuses);
        ModalHost::Reset();
        ModalHost::SetScripted(true);
        // Answers are queued in order for the retry boxes.
        for (int a : row.answers) {
            ModalHost::SetNextAnswer(a);
        }
        // Whether the progress window's Cancelar could be used while each box was up.
        std::vector<std::pair<QString, bool>> cancelUsable;
        // Called as each box is shown: notes whether a visible progress window's Cancelar is
        // enabled at that moment.
        ModalHost::SetObserver([&](const ShownModal& m) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* p = qobject_cast<CProgressDlg*>(w); p && p->isVisible()) {
                    cancelUsable.emplace_back(
                        m.text, p->GetDlgItem(CProgressDlg::kCancelButtonId)->isEnabled());
                }
            }
        });
        Send(Download());
        EXPECT_EQ(Boxes(), row.boxes);
        // Only the off-line and retry boxes come while a job is still there to give up; the
        // others tell an outcome, with nothing left to cancel.
        for (const auto& [text, usable] : cancelUsable) {
            EXPECT_EQ(usable, text == kOffline || text == kRetry) << text.toStdString();
        }
        // Documents counts the StartDocPrinter calls that succeeded, so "open fails" and "start
        // fails" leave 0.
        EXPECT_EQ(static_cast<int>(fake_.Documents().size()), row.documents);
        if (row.documents > 0) {
            // A transfer is either aborted or ended, never both.
            EXPECT_EQ(fake_.Doc(1).aborted, row.transferAborted);
            EXPECT_EQ(fake_.Doc(1).ended, !row.transferAborted);
        }
        EXPECT_EQ(fake_.OpenHandles(), 0);
        EXPECT_TRUE(sheet_.isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ChannelFailureTest, ::testing::ValuesIn(kFailureRows),
                         [](const ::testing::TestParamInfo<FailureRow>& info) {
                             std::string name;
                             // gtest names may hold only letters, digits and '_': "open fails"
                             // becomes "open_fails".
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(ChannelTest, CancelOnTheRetryBoxDeletesTheJob) {
    // Three error statuses on the registration: the first box gets Retry and the second gets
    // Cancel, which deletes the job once.
    fake_.SetJobStatuses(2, {0x02, 0x02, 0x02});
    ModalHost::SetNextAnswer(kIdRetry);
    ModalHost::SetNextAnswer(kIdCancel);
    Send(Download());
    EXPECT_TRUE(fake_.Doc(2).deleted);
    EXPECT_EQ(fake_.Calls(Call::DeleteJob), 1);
}

TEST_F(ChannelTest, CancelarInTheProgressWindowDeletesTheWatchedJob) {
    // Fifty off-line statuses keep the job from ever clearing; the hook presses Cancelar at the
    // third fetch, so at most one fetch follows.
    fake_.SetJobStatuses(1, std::vector<std::uint32_t>(50, 0x20));  // stays off line
    fake_.SetFetchHook([](std::uint32_t, int fetch) {
        if (fetch != 3) {
            return;
        }
        test::OnWindowThread([] { test::PressCancelar(); });
    });
    Send(Download());
    ASSERT_EQ(fake_.Documents().size(), 1u);
    EXPECT_TRUE(fake_.Doc(1).deleted);
    EXPECT_LE(fake_.Doc(1).fetches, 4);
    for (const Box& b : Boxes()) {
        EXPECT_NE(b.text, kSuccess);
    }
    EXPECT_EQ(fake_.OpenHandles(), 0);
}

TEST_F(ChannelTest, EmptyBodyAndDatatypes) {
    // An empty body leaves only the header and the trailer in the transfer.
    body_ = WriteFile("empty.icc", QByteArray());
    Send(Download("Beta_XPS"));
    ASSERT_EQ(fake_.Documents().size(), 2u);
    EXPECT_EQ(fake_.Doc(1).Bytes(), "HEADER\n(%disk0%x) df\n>TRAILER");
    // The "Beta XPS Class Driver" driver gives both documents the XPS_PASS datatype.
    EXPECT_EQ(fake_.Doc(1).info.datatype, "XPS_PASS");
    EXPECT_EQ(fake_.Doc(2).info.datatype, "XPS_PASS");

    // A fresh fake, so Doc(1) is this download's transfer.
    fake_ = FakeSpooler();
    fake_.AddPrinter("Gamma_xps", "Gamma xps PS");
    Send(Download("Gamma_xps"));
    // "Gamma xps PS" stays RAW: the lower-case "xps" in this driver name does not select XPS_PASS.
    EXPECT_EQ(fake_.Doc(1).info.datatype, "RAW");
}

TEST_F(ChannelTest, BodyFileThatCannotBeOpenedSendsNothing) {
    JobRequest r = Download();
    // A file that was never written.
    r.bodyFile = dir_.filePath("gone.icc");
    Send(r);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{kMbIconWarning, r.bodyFile + " was not found."}}));
    // The file is opened before the job is created: the spooler never hears of it.
    EXPECT_TRUE(fake_.Documents().empty());
    EXPECT_EQ(fake_.OpenHandles(), 0);
    // Other open errors get their own text; EACCES names the path as denied.
    EXPECT_EQ(FileErrorText(EACCES, "/x/a.icc"), "Access to /x/a.icc was denied.");
}

TEST_F(ChannelTest, DeleteIsConfirmedOnlyWhenHandedOver) {
    JobRequest r;
    r.printerName = "Alpha_1000";
    // A delete sends only deleteText, as a single document.
    r.deleteText = "DELETE-TEXT";
    r.shownName = " sRGB.icc ";
    WindowJobUser user(page_);
    PrintJobChannel channel(user, &fake_);
    user.Run([&] { channel.SendDeleteJob(r); });
    ASSERT_EQ(fake_.Documents().size(), 1u);
    EXPECT_EQ(fake_.Doc(1).Bytes(), "DELETE-TEXT");
    // The delete's document is closed as soon as it is handed over, and its job is never fetched
    // or watched.
    EXPECT_TRUE(fake_.Doc(1).closedOpen);
    EXPECT_EQ(fake_.Calls(Call::GetJob), 0);
    // shownName is used as given, so its spaces give two spaces on each side.
    EXPECT_EQ(Boxes(), (std::vector<Box>{{kMbIconInformation,
                                          "Su solicitud de borrar  sRGB.icc  se ha enviado a la "
                                          "impresora"}}));

    fake_ = FakeSpooler();
    fake_.AddPrinter("Alpha_1000", "Alpha 1000 PS");
    fake_.Fail({Call::WritePrinter, kErrorGenFailure, 1});
    // Clears the boxes so that Boxes() sees only the second send.
    ModalHost::ClearShown();
    channel.SendDeleteJob(r);
    // A failed write aborts the document, shows the write error and still leaves no handle open.
    EXPECT_TRUE(fake_.Doc(1).aborted);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{kMbIconError, kWrite}}));
    EXPECT_EQ(fake_.OpenHandles(), 0);
}

}  // namespace
}  // namespace orv
