// Faults between the program and the printer, each against a private cupsd with the printer
// emulator behind its queue: what the user is told, and what the printer holds afterwards.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <memory>
#include <random>
#include <thread>

#include "core/PrintJobChannel.h"
#include "gui/CORVPS.h"
#include "gui/CProgressDlg.h"
#include "gui/CZQProfDlApp.h"
#include "gui/WindowJobUser.h"
#include "integration/FaultSupport.h"
#include "platform/CupsSpooler.h"
#include "platform/ModulePath.h"
#include "platform/RegularFile.h"
#include "support/CupsHarness.h"
#include "support/FileTimes.h"
#include "support/GuiWait.h"
#include "support/QtPrinters.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

using test::CupsHarness;
using test::DownloadRequest;
using test::Emulator;
using test::FaultSpooler;
using test::PollUntil;
using test::PressCancelar;
using test::RunCommand;

const QString kSuccess = OutcomeText(Outcome::Downloaded);
const QString kWrite = OutcomeText(Outcome::WriteFailed);
const QString kSpooler = OutcomeText(Outcome::SpoolerFailed);
const QString kOffline = OutcomeText(Outcome::Offline);
const QString kUndone = OutcomeText(Outcome::Undone, "%1");
const QString kSeenThrough = OutcomeText(Outcome::SeenThrough, "%1");
const QString kChanged = OutcomeText(Outcome::FileChanged, "%1");
const QString kDeleted = OutcomeText(Outcome::JobFailed);
const QString kOpen =
    "No se ha podido abrir la impresora seleccionada. Vuelva a instalar el driver seleccionado.";

const char kQueue[] = "alpha";

std::string RandomBytes(unsigned seed, std::size_t size) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

// Holds one connection to the printer open without sending anything; the emulator serves
// connections one after another, so the spooler's connection waits behind it and its job
// stays "processing".
class BusyPrinter {
public:
    explicit BusyPrinter(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~BusyPrinter() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& bytes) {
        std::size_t at = 0;
        while (fd_ >= 0 && at < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += static_cast<std::size_t>(n);
        }
        return fd_ >= 0 && shutdown(fd_, SHUT_WR) == 0;
    }

private:
    int fd_ = -1;
};

class FaultMatrixTest : public ::testing::Test {
protected:
    // One connection to the printer that bypasses the spooler.
    bool SendStraightToPrinter(const std::string& bytes) {
        BusyPrinter connection(emulator_->Port());
        return connection.Send(bytes);
    }

    void SetUp() override {
        ModalHost::Reset();
        ModalHost::SetScripted(true);
        ASSERT_TRUE(harness_.Ready()) << harness_.Error();
        emulator_ = std::make_unique<Emulator>(harness_.Dir() + "/printer");
        ASSERT_NE(emulator_->Port(), 0);
        // A printer that does not answer within a second stops the queue.
        ASSERT_TRUE(harness_.AddQueue(kQueue, "Alpha 1000 PS", emulator_->Port(), 1));
        cups_ = std::make_unique<CupsSpooler>();
        spooler_ = std::make_unique<FaultSpooler>(*cups_);
        sheet_.show();
        page_ = new QWidget(&sheet_);
        SetMainWindow(&sheet_);
        profileBytes_ = RandomBytes(7, 100 * 1024);
        profile_ = WriteFile("sRGB.icc", profileBytes_);
    }
    void TearDown() override {
        SetMainWindow(nullptr);
        ModalHost::Reset();
    }

    QString WriteFile(const QString& name, const std::string& bytes) {
        QString path = dir_.filePath(name);
        test::WriteAll(path.toStdString(), bytes);
        return path;
    }

    void Download(const std::string& storeName, const QString& path) {
        WindowJobUser user(page_);
        PrintJobChannel channel(user, spooler_.get());
        channel.SetPollInterval(20);
        const JobRequest request = DownloadRequest(kQueue, storeName, path);
        user.Run([&] { channel.SendDownloadJob(request); });
    }

    // As the profile page sends it: the channel's spooler calls on a worker thread while
    // this thread runs the windows.
    void DownloadOnWorker(const std::string& storeName, const QString& path) {
        WindowJobUser user(page_);
        PrintJobChannel channel(user, spooler_.get());
        channel.SetPollInterval(20);
        const JobRequest request = DownloadRequest(kQueue, storeName, path);
        user.Run([&] { channel.SendDownloadJob(request); });
    }

    // Presses "Cancelar" on the user-interface thread from the worker, and waits until the
    // window has taken it.
    static void PressCancelarFromWorker() {
        std::atomic<bool> pressed{false};
        QMetaObject::invokeMethod(qApp, [&pressed] {
            test::PressCancelar();
            pressed = true;
        });
        for (int i = 0; i < 10000 && !pressed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    pid_t CupsdPid() const {
        return static_cast<pid_t>(std::atol(test::ReadAll(harness_.Dir() + "/cupsd.pid").c_str()));
    }

    static QStringList Boxes() {
        QStringList texts;
        for (const ShownModal& m : ModalHost::Shown())
            texts << m.text;
        return texts;
    }

    // The job's state as the spooler reports it to a new handle: its status bits, or
    // nullopt once it has left the queue.
    std::optional<std::uint32_t> JobStatus(std::uint32_t job) {
        CupsSpooler spooler;
        PrinterHandle handle = 0;
        if (!spooler.OpenPrinter(kQueue, handle))
            return std::nullopt;
        JobRecord record;
        bool inQueue = spooler.GetJob(handle, job, record);
        spooler.ClosePrinter(handle);
        return inQueue ? std::optional(record.status) : std::nullopt;
    }

    // The printer still takes a profile, and afterwards holds exactly `expected` plus that
    // profile: whatever the fault left behind has reached it by then, as the printer serves
    // its jobs in order.
    void ExpectPrinterHoldsOnly(std::map<std::string, std::string> expected,
                                const std::string& expectedCms = "") {
        ModalHost::ClearShown();
        const std::string check = "check.icc";
        Download(check, WriteFile("check.icc", "check bytes"));
        EXPECT_EQ(Boxes(), QStringList{kSuccess});
        const std::string registered = "register %disk0%Downloaded_Profiles/" + check + "\n";
        EXPECT_TRUE(PollUntil([&] { return emulator_->CmsLog().ends_with(registered); }))
            << emulator_->CmsLog();
        expected["disk0/Downloaded_Profiles/" + check] = "check bytes";
        const auto files = emulator_->Files();
        EXPECT_TRUE(files == expected) << test::Summary(files);
        EXPECT_EQ(emulator_->CmsLog(), expectedCms + registered);
    }

    CupsHarness harness_;
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<CupsSpooler> cups_;
    std::unique_ptr<FaultSpooler> spooler_;
    QTemporaryDir dir_;
    QWidget sheet_;
    QWidget* page_ = nullptr;
    std::string profileBytes_;
    QString profile_;
};

// The printer goes away while the transfer is being written: the queue stops, the user is
// told the printer is off line, and "Cancelar" ends the download for good. CUPS had begun
// to send the job, so the delete job for the name follows (one box says so); when the
// printer is back it holds nothing under that name.
TEST_F(FaultMatrixTest, PrinterUnreachableDuringTransferThenCancelar) {
    spooler_->before = [&](std::string_view call, int n) {
        if (call == "WritePrinter" && n == 10)
            emulator_->Stop();
    };
    int cancels = 0;
    ModalHost::SetObserver([&](const ShownModal& m) {
        if (m.text == kOffline && PressCancelar())
            ++cancels;
    });
    Download("sRGB.icc", profile_);

    EXPECT_EQ(Boxes(), (QStringList{kOffline, kUndone.arg("sRGB.icc")}));
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(spooler_->Count("StartDocPrinter"), 2);  // the delete job, no registration job
    EXPECT_EQ(spooler_->Count("DeleteJob"), 1);
    ASSERT_EQ(spooler_->Jobs().size(), 2u);
    EXPECT_EQ(JobStatus(spooler_->Jobs()[0]), kJobStatusDeleted);

    ModalHost::SetObserver(nullptr);
    ASSERT_TRUE(emulator_->Restart());
    ASSERT_EQ(RunCommand(std::string("cupsenable ") + kQueue).exitCode, 0);
    ExpectPrinterHoldsOnly({}, "unregister %disk0%Downloaded_Profiles/sRGB.icc\n");
}

// An operator cancels the waiting job with `cancel`: the download fails with its message and
// no registration job follows.
TEST_F(FaultMatrixTest, JobCancelledFromOutside) {
    ASSERT_EQ(RunCommand(std::string("cupsdisable ") + kQueue).exitCode, 0);
    int outsideCancels = 0;
    ModalHost::SetObserver([&](const ShownModal& m) {
        if (m.text == kOffline && outsideCancels++ == 0 && !spooler_->Jobs().empty()) {
            RunCommand("cancel " + std::to_string(spooler_->Jobs()[0]));
        }
    });
    Download("sRGB.icc", profile_);

    QStringList boxes = Boxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last(), kDeleted);
    boxes.removeLast();
    EXPECT_EQ(boxes.count(kOffline), boxes.size()) << "only off-line boxes before it";
    EXPECT_EQ(spooler_->Count("StartDocPrinter"), 1);
    EXPECT_EQ(spooler_->Count("DeleteJob"), 0);

    ModalHost::SetObserver(nullptr);
    ASSERT_EQ(RunCommand(std::string("cupsenable ") + kQueue).exitCode, 0);
    ExpectPrinterHoldsOnly({});
}

TEST_F(FaultMatrixTest, CupsdNotRunningWhenDownloadIsPressed) {
    ASSERT_TRUE(harness_.StopCups());
    Download("sRGB.icc", profile_);
    ASSERT_EQ(ModalHost::Shown().size(), 1u);
    EXPECT_EQ(ModalHost::Shown()[0].text, kOpen);
    EXPECT_EQ(ModalHost::Shown()[0].style, unsigned(kMbIconError));
    EXPECT_EQ(spooler_->Count("StartDocPrinter"), 0);
    EXPECT_TRUE(emulator_->Files().empty());
}

// The profile has arrived, but the registration job cannot be started: never a success.
TEST_F(FaultMatrixTest, CupsdStopsBetweenTransferAndRegistration) {
    spooler_->before = [&](std::string_view call, int n) {
        if (call == "StartDocPrinter" && n == 2)
            harness_.StopCups();
    };
    Download("sRGB.icc", profile_);

    EXPECT_EQ(Boxes(), QStringList{kSpooler});
    EXPECT_EQ(spooler_->Jobs().size(), 1u);
    // The transfer job completed whole; nothing registered it.
    std::map<std::string, std::string> transferred{
        {"disk0/Downloaded_Profiles/sRGB.icc", profileBytes_}};
    EXPECT_TRUE(PollUntil([&] { return emulator_->Files() == transferred; }))
        << test::Summary(emulator_->Files());
    EXPECT_EQ(emulator_->CmsLog(), "");
}

// cupsd ends while the program waits for the printer to take the job. The window keeps
// working during the wait (a timer runs), and the unknown outcome is never shown as success.
TEST_F(FaultMatrixTest, CupsdStopsWhileTheJobIsWatched) {
    // Small enough to sit whole in the socket buffers: the printer gets all of it or none.
    profileBytes_ = RandomBytes(8, 8 * 1024);
    profile_ = WriteFile("small.icc", profileBytes_);
    auto busy = std::make_unique<BusyPrinter>(emulator_->Port());
    ASSERT_TRUE(busy->Connected());
    int ticks = 0;
    bool stopped = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == 10 && !stopped) {
            stopped = true;
            harness_.StopCups();
        }
    });
    spooler_->before = [&](std::string_view call, int n) {
        if (call == "GetJobSize" && n == 1)  // on the channel's worker: the timer is the window's
            QMetaObject::invokeMethod(&timer, [&timer] { timer.start(10); });
    };
    Download("sRGB.icc", profile_);
    timer.stop();

    EXPECT_TRUE(stopped) << "the timer did not run while the job was watched";
    EXPECT_EQ(Boxes(), QStringList{kSpooler});
    EXPECT_EQ(spooler_->Count("StartDocPrinter"), 1);
    busy.reset();
    // Bytes that cupsd had passed on before it ended may still reach the printer, but they
    // are never registered. The printer serves connections in order: once a job sent
    // straight to it has run, anything queued before it has run too.
    const std::string barrier = "barrier";
    ASSERT_TRUE(SendStraightToPrinter(std::string(RegistrationHeader()) +
                                      RegistrationText(Location::Disk, barrier)));
    const std::string registered = "register %disk0%Downloaded_Profiles/" + barrier + "\n";
    EXPECT_TRUE(PollUntil([&] { return emulator_->CmsLog() == registered; }))
        << emulator_->CmsLog();
    for (const auto& [path, bytes] : emulator_->Files())
        EXPECT_EQ(bytes, profileBytes_) << path << " holds a partial profile";
}

TEST_F(FaultMatrixTest, QueueRejectsJobs) {
    ASSERT_EQ(RunCommand(std::string("cupsreject ") + kQueue).exitCode, 0);
    Download("sRGB.icc", profile_);
    ASSERT_EQ(ModalHost::Shown().size(), 1u);
    EXPECT_EQ(ModalHost::Shown()[0].text, kSpooler);
    EXPECT_EQ(ModalHost::Shown()[0].style, unsigned(kMbIconWarning));
    EXPECT_EQ(spooler_->Count("WritePrinter"), 0);

    ASSERT_EQ(RunCommand(std::string("cupsaccept ") + kQueue).exitCode, 0);
    ExpectPrinterHoldsOnly({});
}

// The queue is paused half way through the transfer; "Cancelar" removes the job, which never
// reaches the printer when the queue runs again.
TEST_F(FaultMatrixTest, QueuePausedDuringTransferThenCancelar) {
    spooler_->before = [&](std::string_view call, int n) {
        if (call == "WritePrinter" && n == 20)
            RunCommand(std::string("cupsdisable ") + kQueue);
    };
    ModalHost::SetObserver([&](const ShownModal& m) {
        if (m.text == kOffline)
            PressCancelar();
    });
    Download("sRGB.icc", profile_);

    EXPECT_EQ(Boxes(), QStringList{kOffline});
    ASSERT_EQ(spooler_->Jobs().size(), 1u);
    EXPECT_EQ(JobStatus(spooler_->Jobs()[0]), kJobStatusDeleted);

    ModalHost::SetObserver(nullptr);
    ASSERT_EQ(RunCommand(std::string("cupsenable ") + kQueue).exitCode, 0);
    ExpectPrinterHoldsOnly({});
}

// A write fails after more than one 64 KB piece has reached cupsd: the partial document is
// thrown away and the printer never sees any of it.
TEST_F(FaultMatrixTest, WriteFailsInTheMiddleOfTheBody) {
    spooler_->failWriteAt = 2 + 40;  // header pieces, then 40 chunks of 2 KB of hex
    Download("sRGB.icc", profile_);

    ASSERT_EQ(ModalHost::Shown().size(), 1u);
    EXPECT_EQ(ModalHost::Shown()[0].text, kWrite);
    EXPECT_EQ(ModalHost::Shown()[0].style, unsigned(kMbIconError));
    EXPECT_EQ(spooler_->Count("EndDocPrinter"), 0);
    ASSERT_EQ(spooler_->Jobs().size(), 1u);
    EXPECT_EQ(JobStatus(spooler_->Jobs()[0]), kJobStatusDeleted);
    ExpectPrinterHoldsOnly({});
}

// "Cancelar" while the body is being handed to the spooler: the held job is thrown away,
// nothing reaches the printer, and no box follows.
TEST_F(FaultMatrixTest, CancelarDuringTheBodyTransfer) {
    profileBytes_ = RandomBytes(9, 2 * 1024 * 1024);
    profile_ = WriteFile("big.icc", profileBytes_);
    spooler_->before = [&](std::string_view call, int n) {
        if (call == "WritePrinter" && n == 200)
            PressCancelarFromWorker();
    };
    DownloadOnWorker("big.icc", profile_);

    EXPECT_EQ(Boxes(), QStringList{});
    EXPECT_LT(spooler_->Count("WritePrinter"), 2 + 2048);
    EXPECT_EQ(spooler_->Count("EndDocPrinter"), 0);
    ASSERT_EQ(spooler_->Jobs().size(), 1u);
    EXPECT_EQ(JobStatus(spooler_->Jobs()[0]), kJobStatusDeleted);
    spooler_->before = nullptr;
    ExpectPrinterHoldsOnly({});
}

// cupsd stops answering (SIGSTOP) while the job is watched: "Cancelar" is taken by the
// window at once, and no success is shown. CUPS had begun to send the job (it cannot tell
// reaching the printer from sending to it), so the job is never cut: it is seen through once
// cupsd answers and the printer is free, and nothing follows it. (Before, the job was cut and
// the delete job for the name sent, which removed a good profile of that name.)
TEST_F(FaultMatrixTest, CancelarWhileCupsdIsFrozen) {
    profileBytes_ = RandomBytes(10, 8 * 1024);
    profile_ = WriteFile("small.icc", profileBytes_);
    auto busy = std::make_unique<BusyPrinter>(emulator_->Port());
    ASSERT_TRUE(busy->Connected());
    const pid_t cupsd = CupsdPid();
    ASSERT_GT(cupsd, 0);
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{cupsd};
    std::atomic<bool> stopped{false};
    bool answeredWhileStopped = false;
    spooler_->before = [&](std::string_view call, int n) {
        if (call != "GetJobSize" || n != 1)
            return;
        kill(cupsd, SIGSTOP);
        stopped = true;
        QMetaObject::invokeMethod(qApp, [&] {
            QTimer::singleShot(500, page_, [&] {
                ASSERT_TRUE(test::PressCancelar());
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (auto* p = qobject_cast<CProgressDlg*>(w); p && p->isVisible())
                        answeredWhileStopped =
                            !p->GetDlgItem(CProgressDlg::kCancelButtonId)->isEnabled();
                }
                QTimer::singleShot(3000, page_, [&] {
                    kill(cupsd, SIGCONT);
                    busy.reset();  // the printer is free again
                });
            });
        });
    };
    DownloadOnWorker("small.icc", profile_);

    EXPECT_TRUE(stopped);
    EXPECT_TRUE(answeredWhileStopped) << "the window did not take Cancelar while cupsd was stopped";
    EXPECT_EQ(Boxes(), QStringList{kSeenThrough.arg("small.icc")});
    EXPECT_EQ(spooler_->Count("StartDocPrinter"), 1);
    spooler_->before = nullptr;
    busy.reset();
    // The whole file is on the printer, and nothing registered it.
    EXPECT_TRUE(PollUntil([&] {
        return emulator_->Files() == std::map<std::string, std::string>{
                                         {"disk0/Downloaded_Profiles/small.icc", profileBytes_}};
    })) << test::Summary(emulator_->Files());
    EXPECT_EQ(emulator_->CmsLog(), "");
}

// "Cancelar" while the printer is being sent a new version of a profile it holds and has
// registered. Before, the job was cut off: the printer kept a truncated file under the real
// name, still registered, and the user was told nothing. Now a job the printer is taking is
// seen through, so the printer holds the whole new file (the registration of that name
// stays), no registration job follows, and one box says so.
TEST_F(FaultMatrixTest, CancelarWhilePrintingOverARegisteredProfile) {
    Download("sRGB.icc", profile_);
    ASSERT_EQ(Boxes(), QStringList{kSuccess});
    const std::string registered = "register %disk0%Downloaded_Profiles/sRGB.icc\n";
    ASSERT_TRUE(PollUntil([&] { return emulator_->CmsLog() == registered; }));
    ModalHost::ClearShown();

    // The printer is busy with another connection, so the new transfer (far more than the
    // socket buffers hold) is being sent, in part, when the user gives up; then the printer
    // takes the rest.
    auto busy = std::make_unique<BusyPrinter>(emulator_->Port());
    ASSERT_TRUE(busy->Connected());
    const std::string newBytes = RandomBytes(11, 8 * 1024 * 1024);
    const QString bigger = WriteFile("new-sRGB.icc", newBytes);
    const int fetchesBefore = spooler_->Count("GetJob");
    spooler_->before = [&](std::string_view call, int n) {
        if (call == "GetJob" && n == fetchesBefore + 5) {
            PressCancelarFromWorker();
            busy.reset();
        }
    };
    Download("sRGB.icc", bigger);
    spooler_->before = nullptr;

    EXPECT_EQ(Boxes(), QStringList{kSeenThrough.arg("sRGB.icc")});
    EXPECT_EQ(spooler_->Count("StartDocPrinter"), 3);  // no registration job
    EXPECT_EQ(spooler_->Count("DeleteJob"), 0);
    ExpectPrinterHoldsOnly({{"disk0/Downloaded_Profiles/sRGB.icc", newBytes}}, registered);
}

// "Cancelar" while the printer takes the job and goes on taking it (a printer that never ends
// the job, here one busy with another connection): the window is back within seconds, the job
// is never cut but left to CUPS, and one box says the file was not registered. Before, the
// window stayed disabled for as long as the printer took. When the printer is free, it gets
// the whole file, unregistered.
TEST_F(FaultMatrixTest, CancelarWhileThePrinterNeverEndsTheJobEndsTheWaitWithinSeconds) {
    Download("sRGB.icc", profile_);
    ASSERT_EQ(Boxes(), QStringList{kSuccess});
    const std::string registered = "register %disk0%Downloaded_Profiles/sRGB.icc\n";
    ASSERT_TRUE(PollUntil([&] { return emulator_->CmsLog() == registered; }));
    ModalHost::ClearShown();

    auto busy = std::make_unique<BusyPrinter>(emulator_->Port());
    ASSERT_TRUE(busy->Connected());
    const std::string newBytes = RandomBytes(13, 4 * 1024 * 1024);
    const QString bigger = WriteFile("new-sRGB.icc", newBytes);
    const int fetchesBefore = spooler_->Count("GetJob");
    std::chrono::steady_clock::time_point pressed;
    spooler_->before = [&](std::string_view call, int n) {
        if (call == "GetJob" && n == fetchesBefore + 5) {
            pressed = std::chrono::steady_clock::now();
            PressCancelarFromWorker();
        }
    };
    DownloadOnWorker("sRGB.icc", bigger);
    const auto waited = std::chrono::steady_clock::now() - pressed;
    spooler_->before = nullptr;

    EXPECT_LT(waited, std::chrono::seconds(15)) << "the window waited for the printer";
    EXPECT_EQ(Boxes(), QStringList{OutcomeText(Outcome::LeftSending, "sRGB.icc")});
    EXPECT_EQ(spooler_->Count("DeleteJob"), 0);        // never cut
    EXPECT_EQ(spooler_->Count("StartDocPrinter"), 3);  // no registration job
    busy.reset();
    ExpectPrinterHoldsOnly({{"disk0/Downloaded_Profiles/sRGB.icc", newBytes}}, registered);
}

// The printer's link fails while it takes a job larger than the network's buffers: CUPS sees
// the failure and, with the abort-job error policy, aborts the job. Before and now the user
// is told "Error. No se pudo descargar el archivo."; never success, and no registration job.
// The printer keeps what arrived (a truncated file, not registered) and says so in its log;
// the same failure after the last byte fitted in the buffers is one Orvanta cannot know.
TEST_F(FaultMatrixTest, LinkFailsWhileThePrinterTakesTheJob) {
    Emulator failing(harness_.Dir() + "/failing", 0, {"--drop-after", "1000000"});
    ASSERT_NE(failing.Port(), 0);
    ASSERT_TRUE(harness_.AddQueue("failing", "Alpha 1000 PS", failing.Port(), 1));
    ASSERT_EQ(RunCommand("lpadmin -p failing -o printer-error-policy=abort-job").exitCode, 0);
    const QString big = WriteFile("big.icc", RandomBytes(12, 8 * 1024 * 1024));
    {
        WindowJobUser user(page_);
        PrintJobChannel channel(user, spooler_.get());
        channel.SetPollInterval(20);
        const JobRequest request = DownloadRequest("failing", "big.icc", big);
        user.Run([&] { channel.SendDownloadJob(request); });
    }
    EXPECT_EQ(Boxes(), QStringList{kDeleted});
    EXPECT_EQ(spooler_->Count("StartDocPrinter"), 1);
    EXPECT_TRUE(PollUntil([&] { return failing.Log().find("PRINTER ERROR") != std::string::npos; }))
        << failing.Log();
    const auto files = failing.Files();
    for (const auto& [path, bytes] : files)
        EXPECT_LT(bytes.size(), 8u * 1024 * 1024) << path;
    EXPECT_EQ(failing.CmsLog(), "") << "nothing registered";
}

// A profile that changes while it is sent (it grows, or shrinks, or is rewritten with as many
// bytes and its modification time set back): before, some snapshot nobody chose was stored,
// and the rewrite with its time set back went unseen. Now the user is told the file changed,
// the unfinished job is thrown away and the printer gets nothing.
TEST_F(FaultMatrixTest, ProfileThatChangesWhileItIsSent) {
    enum Change { Grows, Shrinks, RewrittenWithItsTimeSetBack };
    for (const Change change : {Grows, Shrinks, RewrittenWithItsTimeSetBack}) {
        SCOPED_TRACE(change);
        ModalHost::ClearShown();
        spooler_ = std::make_unique<FaultSpooler>(*cups_);
        const QString path = WriteFile("changing.icc", profileBytes_);
        // The rewrite must not fall into the clock tick of the file's writing.
        ASSERT_TRUE(test::WaitPastChangeTime(path.toStdString()));
        spooler_->before = [&](std::string_view call, int n) {
            if (call == "WritePrinter" && n == 20) {
                if (change == Grows) {
                    test::WriteAll(path.toStdString(), profileBytes_ + "more");
                } else if (change == Shrinks) {
                    ASSERT_EQ(truncate(QFile::encodeName(path).constData(), 1000), 0);
                } else {
                    ASSERT_TRUE(test::RewriteKeepingTimes(path.toStdString(),
                                                          RandomBytes(13, profileBytes_.size())));
                }
            }
        };
        Download("changing.icc", path);

        ASSERT_EQ(ModalHost::Shown().size(), 1u);
        EXPECT_EQ(ModalHost::Shown()[0].text, kChanged.arg(path));
        EXPECT_EQ(spooler_->Count("EndDocPrinter"), 0);
        ASSERT_EQ(spooler_->Jobs().size(), 1u);
        EXPECT_EQ(JobStatus(spooler_->Jobs()[0]), kJobStatusDeleted);
    }
    ExpectPrinterHoldsOnly({});
}

// Drops the effective user to "nobody" for a while, so file permissions count for root too.
class UnprivilegedScope {
public:
    UnprivilegedScope() {
        if (geteuid() == 0)
            dropped_ = seteuid(65534) == 0;
    }
    ~UnprivilegedScope() {
        if (dropped_ && seteuid(0) != 0)
            std::abort();
    }

private:
    bool dropped_ = false;
};

// The profile chosen with Browse is deleted, or made unreadable, before Download is pressed.
class ProfileFileFaultTest : public FaultMatrixTest {
protected:
    void SetUp() override {
        FaultMatrixTest::SetUp();
        if (HasFatalFailure())
            return;
        // The page asks before it sends a file that is no profile: these tests send a real one.
        profileBytes_ = test::ReadAll("/usr/share/color/icc/ITULab.icc");
        profile_ = WriteFile("sRGB.icc", profileBytes_);
        theApp.ResetState();
        test::WriteAll(dir_.filePath("orvanta.ini").toStdString(),
                       "[Printer]\nPrinterNum=1\nPrinter1=Alpha 1000\n[LOCATION]\nPrinter1=D\n");
        SetModulePathForTesting(dir_.filePath("orvanta").toStdString());
        SetSpooler(spooler_.get());
        corvps_ = std::make_unique<CORVPS>();
        corvps_->SetPollInterval(20);
        corvps_->CreatePage();
        corvps_->OnSetActive();
        corvps_->show();
        ASSERT_TRUE(test::WaitFor([this] { return !corvps_->PrinterListLoading(); }));
        ModalHost::ClearShown();
    }
    void TearDown() override {
        corvps_.reset();
        SetSpooler(nullptr);
        SetModulePathForTesting("");
        FaultMatrixTest::TearDown();
    }

    void Click(int id) { qobject_cast<QAbstractButton*>(corvps_->GetDlgItem(id))->click(); }

    void Browse(const QString& path) {
        ModalHost::SetNextFiles(QStringList{path});
        Click(CORVPS::kBrowse);
        ASSERT_TRUE(ModalHost::Shown().size() == 1 &&
                    ModalHost::Shown()[0].kind == ShownModal::FileOpen)
            << "Browse took the file without a word";
        ModalHost::ClearShown();
    }

    void ExpectFileErrorAndNothingSent(const QString& text) {
        ASSERT_EQ(ModalHost::Shown().size(), 1u);
        EXPECT_EQ(ModalHost::Shown()[0].text, text);
        EXPECT_EQ(ModalHost::Shown()[0].style, unsigned(kMbIconWarning));
        EXPECT_EQ(spooler_->Count("WritePrinter"), 0);
        EXPECT_EQ(spooler_->Count("EndDocPrinter"), 0);
        corvps_.reset();
        ExpectPrinterHoldsOnly({});
    }

    std::unique_ptr<CORVPS> corvps_;
};

TEST_F(ProfileFileFaultTest, DeletedBetweenBrowseAndDownload) {
    ASSERT_EQ(theApp.m_strPrinter, kQueue);
    Browse(profile_);
    ASSERT_TRUE(QFile::remove(profile_));
    Click(CORVPS::kRunButton);
    ExpectFileErrorAndNothingSent(profile_ + " was not found.");
}

// As root the read is refused only to another user, so the program runs as "nobody" while
// Download is pressed.
TEST_F(ProfileFileFaultTest, UnreadableBetweenBrowseAndDownload) {
    // The folder must let "nobody" through for the file's own permission to count.
    ASSERT_TRUE(QFile::setPermissions(
        dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadOther | QFileDevice::ExeOther));
    Browse(profile_);
    ASSERT_TRUE(QFile::setPermissions(profile_, QFileDevice::Permissions()));
    {
        UnprivilegedScope nobody;
        if (QFile(profile_).open(QIODevice::ReadOnly))
            GTEST_SKIP() << "permissions do not stop reads here";
        Click(CORVPS::kRunButton);
    }
    ExpectFileErrorAndNothingSent("Access to " + profile_ + " was denied.");
}

// A named pipe or a link to /dev/zero put in place of the chosen profile after Browse. Before,
// Download froze for ever on the pipe (leaving an empty held job) or streamed /dev/zero into
// the spool without end. Now the file-error box names it, and nothing is sent.
TEST_F(ProfileFileFaultTest, NoRegularFileSwappedInAfterBrowse) {
    for (const bool fifo : {true, false}) {
        Browse(profile_);
        ASSERT_TRUE(QFile::remove(profile_));
        if (fifo) {
            ASSERT_EQ(mkfifo(QFile::encodeName(profile_).constData(), 0600), 0);
        } else {
            ASSERT_TRUE(QFile::link("/dev/zero", profile_));
        }
        Click(CORVPS::kRunButton);
        ASSERT_EQ(ModalHost::Shown().size(), 1u) << (fifo ? "fifo" : "/dev/zero");
        EXPECT_EQ(ModalHost::Shown()[0].text, FileErrorText(kErrorNotRegularFile, profile_));
        EXPECT_EQ(spooler_->Count("WritePrinter"), 0);
        EXPECT_EQ(spooler_->Count("EndDocPrinter"), 0);
        ModalHost::ClearShown();
        ASSERT_TRUE(QFile::remove(profile_));
        test::WriteAll(profile_.toStdString(), profileBytes_);
    }
    corvps_.reset();
    ExpectPrinterHoldsOnly({});
}

// A Linux file name may hold what no printer name should: control bytes, the PJL job
// separator, parentheses. Chosen with Browse, the file is stored under exactly its name.
TEST_F(ProfileFileFaultTest, HostileFileNameIsStoredUnderExactlyThatName) {
    const std::string name = "a(b\x1b%-12345X@PJL\r\t).icc";
    const QString path = WriteFile(QString::fromUtf8(name.c_str()), profileBytes_);
    Browse(path);
    Click(CORVPS::kRunButton);
    ASSERT_EQ(Boxes(), QStringList{kSuccess});
    corvps_.reset();
    ExpectPrinterHoldsOnly({{"disk0/Downloaded_Profiles/" + name, profileBytes_}},
                           "register %disk0%Downloaded_Profiles/" + name + "\n");
}

}  // namespace
}  // namespace orv
