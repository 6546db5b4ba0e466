// The profile page asks the printer (the emulator, or a listener that never answers) off the
// user-interface thread: Eliminar's name field offers the names the selected printer holds
// (a completer, a tooltip with their number; a printer that cannot be asked offers nothing,
// and what another printer holds is never offered); a download whose printer never answers
// the question keeps the spooler's success while the window keeps running.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLineEdit>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

#include "core/Outcome.h"
#include "gui/CORVPS.h"
#include "gui/CZQProfDlApp.h"
#include "integration/FaultSupport.h"
#include "platform/ModulePath.h"
#include "support/FakeSpooler.h"
#include "support/GuiWait.h"
#include "support/QtPrinters.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Takes connections (the kernel completes them) and never says a word.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), length) == 0 && ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
            port_ = ntohs(addr.sin_port);
        }
    }
    ~SilentListener() { ::close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(WindowQueryTest, TheNameFieldOffersWhatTheSelectedPrinterHolds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ModalHost::Reset();
    ModalHost::SetScripted(true);
    theApp.ResetState();
    test::WriteAll(dir.filePath("orvanta.ini").toStdString(),
                   "[Printer]\nPrinterNum=1\nPrinter1=Alpha 1000\n[LOCATION]\nPrinter1=D\n");
    SetModulePathForTesting(dir.filePath("orvanta").toStdString());

    const fs::path root = dir.filePath("printer").toStdString();
    test::Emulator printer(root.string());
    ASSERT_GT(printer.Port(), 0);
    for (const char* name : {"a.icc", "sub/b.icc", "Office.icm"}) {
        fs::create_directories((root / "disk0/Downloaded_Profiles" / name).parent_path());
        test::WriteAll(root / "disk0/Downloaded_Profiles" / name, "bytes");
    }
    test::WriteAll(root / "disk0/Profiles/flash.icc", "not on disk");

    FakeSpooler fake;
    fake.AddPrinter("Alpha_1000", "Alpha 1000 PS");
    fake.AddPrinter("Alpha_Ipp", "Alpha 1000 PS");
    fake.SetDeviceUri("Alpha_1000", "socket://127.0.0.1:" + std::to_string(printer.Port()));
    fake.SetDeviceUri("Alpha_Ipp", "ipp://10.0.0.9/ipp/print");
    SetSpooler(&fake);

    {
        CORVPS page;
        page.CreatePage();
        page.OnSetActive();
        page.show();
        ASSERT_TRUE(test::WaitFor([&] { return !page.PrinterListLoading(); }));
        auto* list = qobject_cast<QComboBox*>(page.GetDlgItem(CORVPS::kPrinterList));
        auto* field = qobject_cast<QLineEdit*>(page.GetDlgItem(CORVPS::kNameField));
        ASSERT_TRUE(list && field);
        auto pick = [&](const char* queue) {
            ListSetCurSel(list, ListFindStringExact(list, -1, queue));
            emit list->activated(list->currentIndex());
        };

        pick("Alpha_Ipp");
        qobject_cast<QAbstractButton*>(page.GetDlgItem(CORVPS::kActionDelete))->click();
        pick("Alpha_1000");
        ASSERT_TRUE(test::WaitFor([&] { return page.StoredNamesKnown(); }));
        EXPECT_EQ(page.StoredNames(), (QStringList{"Office.icm", "a.icc", "sub/b.icc"}));
        ASSERT_NE(field->completer(), nullptr);
        auto* model = qobject_cast<QStringListModel*>(field->completer()->model());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->stringList(), page.StoredNames());
        EXPECT_EQ(field->toolTip(), "La impresora tiene 3 perfiles guardados en esta ubicación");
        // Any name can still be typed.
        field->setText("not/on/the/printer.icc");
        EXPECT_EQ(GetDlgItemText(&page, CORVPS::kNameField), "not/on/the/printer.icc");

        // Another printer: what the first holds is not offered for it, and it cannot be asked.
        pick("Alpha_Ipp");
        EXPECT_FALSE(page.StoredNamesKnown());
        EXPECT_EQ(field->completer(), nullptr);
        EXPECT_TRUE(field->toolTip().isEmpty());
    }
    SetSpooler(nullptr);
    SetModulePathForTesting("");
    ModalHost::Reset();
}

// The printer takes the jobs (the scripted spooler) but never answers the question after
// them: the window keeps running its events for the whole wait, then shows the success box
// and nothing else.
TEST(WindowQueryTest, APrinterThatNeverAnswersKeepsTheSuccessAndNeverStallsTheWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ModalHost::Reset();
    ModalHost::SetScripted(true);
    theApp.ResetState();
    test::WriteAll(dir.filePath("orvanta.ini").toStdString(),
                   "[Printer]\nPrinterNum=1\nPrinter1=Alpha 1000\n[LOCATION]\nPrinter1=D\n");
    SetModulePathForTesting(dir.filePath("orvanta").toStdString());
    QFile profile(QStringLiteral("/usr/share/color/icc/sRGB.icc"));
    ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
    const QString file = dir.filePath("sRGB.icc");
    test::WriteAll(file.toStdString(), profile.readAll().toStdString());

    SilentListener silent;
    ASSERT_GT(silent.Port(), 0);
    FakeSpooler fake;
    fake.AddPrinter("Alpha_1000", "Alpha 1000 PS");
    fake.SetDeviceUri("Alpha_1000", "socket://127.0.0.1:" + std::to_string(silent.Port()));
    SetSpooler(&fake);
    {
        CORVPS page;
        page.SetPollInterval(0);
        page.CreatePage();
        page.OnSetActive();
        page.show();
        ASSERT_TRUE(test::WaitFor([&] { return !page.PrinterListLoading(); }));
        ModalHost::SetNextFiles(QStringList{file});
        qobject_cast<QAbstractButton*>(page.GetDlgItem(CORVPS::kBrowse))->click();

        // The question waits out the printer's silence (seconds); a window whose thread
        // waited with it would run this timer once or twice, not dozens of times.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        qobject_cast<QAbstractButton*>(page.GetDlgItem(CORVPS::kRunButton))->click();
        timer.stop();
        EXPECT_GT(ticks, 20);
        ASSERT_EQ(fake.Documents().size(), 2u);
        QStringList boxes;
        for (const ShownModal& m : ModalHost::Shown()) {
            if (m.kind == ShownModal::MessageBox)
                boxes << m.text;
        }
        EXPECT_EQ(boxes, QStringList{OutcomeText(Outcome::Downloaded)});
    }
    SetSpooler(nullptr);
    SetModulePathForTesting("");
    ModalHost::Reset();
}

}  // namespace
}  // namespace orv
