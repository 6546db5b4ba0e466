// The printer query link against the printer emulator: what it lists, sizes and reads back
// is what the printer's folder holds; nothing stored on the printer can forge an answer; a
// printer that is silent, refuses, is busy or is one-way gives the outcome it should, within
// the limits; and CUPS tells a queue's device-uri.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <random>

#include "core/DownloadRequest.h"
#include "core/JobText.h"
#include "core/PrintJobChannel.h"
#include "core/PrinterQuery.h"
#include "integration/FaultSupport.h"
#include "platform/CupsSpooler.h"
#include "support/CupsHarness.h"
#include "support/FakeSpooler.h"
#include "support/ScriptedJobUser.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Emulator;

// The same seed always gives the same bytes, so a failing run can be repeated; each byte is the
// low eight bits of one generator draw.
std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

// A connection to 127.0.0.1:port that sends bytes and is kept open (a sender mid-job).
class Sender {
public:
    // Opens a blocking TCP connection to the loopback address. If the socket call fails, fd_ is
    // -1, connect fails too, and connected_ stays false, so every later Send returns false without
    // writing.
    explicit Sender(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Sender() { Close(); }
    // Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a peer that has
    // closed into an error return instead of a SIGPIPE that would end the test process. An error
    // or a zero return gives false; an empty buffer on a live connection gives true.
    bool Send(const std::string& bytes) {
        std::size_t done = 0;
        while (connected_ && done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return connected_;
    }
    // Ends the job and waits for the printer to close the connection.
    bool Finish() {
        ::shutdown(fd_, SHUT_WR);
        // Scratch space only: anything the printer writes back before it closes is read and
        // dropped.
        char c[256];
        // Shutting down the write side lets the printer see the end of the job while the socket
        // stays open for reading. recv returns 0 only on an orderly close by the peer, and
        // MSG_DONTWAIT keeps each poll from blocking, so this waits up to 30 s for the printer to
        // finish and hang up.
        return test::PollUntil([&] { return ::recv(fd_, c, sizeof c, MSG_DONTWAIT) == 0; }, 30s);
    }
    // Setting fd_ to -1 makes a second Close, including the one in the destructor, skip the close
    // call.
    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    // -1 until the socket is created, and again after Close.
    int fd_ = -1;
    // True only when connect succeeded; Send checks it before each write.
    bool connected_ = false;
};

// A listener that takes connections (the kernel completes them) and never says a word.
class SilentListener {
public:
    // addr{} leaves the port at 0, so bind takes any free loopback port, and getsockname reads
    // back the one chosen. The listener never calls accept: the kernel still completes up to a
    // backlog of handshakes, so a client connects but never gets a byte. On any failure port_
    // stays 0, which the tests reject with ASSERT_GT.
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
    // 0 means the socket could not be bound or listened on.
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A whole single-file transfer job: the transfer header, the call line for the location and name,
// the hex text of the bytes, then the trailer.
std::string TransferJob(Location location, const std::string& name, const std::string& bytes) {
    return std::string(TransferHeader()) + TransferCallLine(location, name) + EncodeHex(bytes) +
           std::string(TransferTrailer());
}

// Each test gets its own temporary folder; the emulator's root and the two profile folders it
// serves lie under it, so files can be planted or changed directly on disk to set up what the
// printer holds.
class PrinterQueryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string Root() const { return dir_.path().toStdString() + "/printer"; }
    fs::path Disk() const { return fs::path(Root()) / "disk0/Downloaded_Profiles"; }
    fs::path Flash() const { return fs::path(Root()) / "disk0/Profiles"; }

    // Creates the parent folders first, so a name holding a slash, such as sub/deep.icc, lands in
    // a subfolder.
    static void Put(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        test::WriteAll(path, bytes);
    }

    // The default bounds for each test; a test narrows one field to check that single bound.
    QueryLimits Limits() const {
        QueryLimits limits;
        limits.connect = 2s;
        limits.silence = 10s;
        limits.total = 30s;
        return limits;
    }

    // QTemporaryDir removes its folder with everything the emulator stored when the fixture is
    // destroyed.
    QTemporaryDir dir_;
};

TEST_F(PrinterQueryTest, ListsSizesAndReadsBackWhatThePrinterHoldsAndChangesNothing) {
    Emulator printer(Root());
    ASSERT_GT(printer.Port(), 0);
    // 300*1024+7 = 307207 bytes: above the 1000-byte read limit used below and under the 1 << 20 =
    // 1048576 one.
    const std::string big = RandomBytes(300 * 1024 + 7, 1);
    Put(Disk() / "a.icc", "abc");
    Put(Disk() / "empty.icc", "");
    Put(Disk() / "big.icc", big);
    Put(Disk() / "sub/deep.icc", "zz");
    Put(Flash() / "f.icc", "flash");
    const auto before = printer.Files();

    // One query object serves every call below; each call is its own exchange with the emulator.
    PrinterQuery query({"127.0.0.1", printer.Port()}, Limits());
    QueryResult list = query.List(Location::Disk);
    ASSERT_TRUE(list.Answered()) << list.reason;
    std::vector<std::pair<std::string, std::int64_t>> listed;
    for (const StoredFile& f : list.answer.files)
        listed.emplace_back(f.name, f.size);
    // The listing goes into subfolders, gives names relative to the folder, and comes back in name
    // order with exact sizes, 0 for the empty file.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::int64_t>>{
                          {"a.icc", 3},
                          {"big.icc", static_cast<std::int64_t>(big.size())},
                          {"empty.icc", 0},
                          {"sub/deep.icc", 2}}));

    QueryResult flash = query.List(Location::Flash);
    ASSERT_TRUE(flash.Answered()) << flash.reason;
    ASSERT_EQ(flash.answer.files.size(), 1u);
    EXPECT_EQ(flash.answer.files[0].name, "f.icc");
    EXPECT_EQ(flash.answer.files[0].size, 5);

    // a.icc exists only in the Disk folder, so asking Flash for it gives kMissing just as an
    // absent name does.
    EXPECT_EQ(VerifySize(query.Size(Location::Disk, "a.icc"), 3).verdict,
              StoredVerdict::kIdentical);
    EXPECT_EQ(VerifySize(query.Size(Location::Disk, "nothere.icc"), 3).verdict,
              StoredVerdict::kMissing);
    EXPECT_EQ(VerifySize(query.Size(Location::Flash, "a.icc"), 3).verdict, StoredVerdict::kMissing);

    QueryResult bytes = query.Bytes(Location::Disk, "big.icc", 1 << 20);
    ASSERT_TRUE(bytes.Answered()) << bytes.reason;
    EXPECT_TRUE(bytes.answer.bytes == big);
    EXPECT_EQ(VerifyBytes(bytes, big).verdict, StoredVerdict::kIdentical);
    QueryResult empty = query.Bytes(Location::Disk, "empty.icc", 1 << 20);
    EXPECT_EQ(VerifyBytes(empty, "").verdict, StoredVerdict::kIdentical);
    // The file is larger than the 1000-byte limit, so the answer flags it as too large and carries
    // no partial bytes.
    QueryResult limited = query.Bytes(Location::Disk, "big.icc", 1000);
    ASSERT_TRUE(limited.Answered()) << limited.reason;
    EXPECT_TRUE(limited.answer.tooLarge);
    EXPECT_TRUE(limited.answer.bytes.empty());

    // A host name is looked up (where this system names itself "localhost" at all: a minimal
    // root without /etc/hosts does not).
    addrinfo* found = nullptr;
    // Only when the name resolves is the by-name query tried; freeaddrinfo runs first because only
    // the success of the lookup matters here.
    if (::getaddrinfo("localhost", nullptr, nullptr, &found) == 0) {
        ::freeaddrinfo(found);
        const QueryResult byName =
            PrinterQuery({"localhost", printer.Port()}, Limits()).List(Location::Disk);
        EXPECT_TRUE(byName.Answered()) << byName.reason;
    }

    // Comparing the whole file map and an empty colour-management log shows that listing, sizing
    // and reading stored and registered nothing.
    EXPECT_EQ(printer.Files(), before) << "a query changes nothing on the printer";
    EXPECT_EQ(printer.CmsLog(), "");
}

// The flow the program will follow: a download and a delete sent as the real jobs, each
// checked against the printer's own word; a byte changed on the printer's disk is found.
TEST_F(PrinterQueryTest, VerifiesADownloadAndADeleteSentAsTheRealJobs) {
    Emulator printer(Root());
    ASSERT_GT(printer.Port(), 0);
    const std::string profile = RandomBytes(64 * 1024, 2);
    // Parentheses and a percent sign, which PostScript treats specially, must pass through the
    // real job text unharmed.
    const std::string name = "My (test) 100%.icc";
    // The job goes straight to the emulator's port, not through cupsd; Finish waits until the
    // printer closes the connection, so the file is stored before it is queried.
    Sender transfer(printer.Port());
    ASSERT_TRUE(transfer.Send(TransferJob(Location::Disk, name, profile)));
    ASSERT_TRUE(transfer.Finish());

    PrinterQuery query({"127.0.0.1", printer.Port()}, Limits());
    EXPECT_EQ(VerifySize(query.Size(Location::Disk, name), 64 * 1024).verdict,
              StoredVerdict::kIdentical);
    EXPECT_EQ(VerifyBytes(query.Bytes(Location::Disk, name, 1 << 20), profile).verdict,
              StoredVerdict::kIdentical);

    std::string changed = profile;
    // Flipping one bit at offset 40000, inside the 65536-byte profile, keeps the size at 65536, so
    // only a byte comparison can tell the files apart.
    changed[40000] ^= 1;
    test::WriteAll(Disk() / name, changed);
    EXPECT_EQ(VerifySize(query.Size(Location::Disk, name), 64 * 1024).verdict,
              StoredVerdict::kIdentical)
        << "a size check cannot see it";
    EXPECT_EQ(VerifyBytes(query.Bytes(Location::Disk, name, 1 << 20), profile).verdict,
              StoredVerdict::kDiffers);

    // A fresh connection carries the delete job, just as the printer would receive a separate job.
    Sender remove(printer.Port());
    ASSERT_TRUE(remove.Send(DeleteText(Location::Disk, name)));
    ASSERT_TRUE(remove.Finish());
    EXPECT_EQ(VerifyDeleted(query.Size(Location::Disk, name)).verdict, StoredVerdict::kMissing);
}

TEST_F(PrinterQueryTest, NoNameOrContentOnThePrinterCanForgeAnAnswer) {
    Emulator printer(Root());
    ASSERT_GT(printer.Port(), 0);
    // The test knows the token, so the names can hold it: the worst case.
    const std::string token = "00112233445566ff";
    const std::string line = "ORVQ " + token + " ";
    const std::string fakeFile = EncodeHex("%disk0%Downloaded_Profiles/forged.icc");
    // Keys are file names and values their contents: names hold forged answer lines, PostScript
    // string breaks and line ends, and the last entry hides forged lines in its contents. Every
    // listed name and size must still equal what is on disk.
    const std::map<std::string, std::string> stored = {
        {"x\n" + line + "file " + fakeFile + " 999\n" + line + "end 1\n", "1"},
        {line + "end 0", "22"},
        {"\n" + line + "size 1\n" + line + "missing", "333"},
        {") deletefile (%disk0%Downloaded_Profiles/a.icc", "4444"},
        {"(", "5"},
        {")", "66"},
        {"%stdout%", "777"},
        {"\\", "8888"},
        {"a\\) print (b", "9"},
        {"cr\r\nlf", "10"},
        {"a.icc", line + "begin\n" + line + "size 1\n" + line + "end 0\n"},
    };
    for (const auto& [name, bytes] : stored)
        Put(Disk() / name, bytes);
    const auto before = printer.Files();

    QueryRequest request;
    request.location = Location::Disk;
    const QueryResult list = RunQuery({"127.0.0.1", printer.Port()}, request, Limits(), token);
    ASSERT_TRUE(list.Answered()) << list.reason;
    // Sizes become strings so the map compares directly with the expected one built from the
    // contents' lengths.
    std::map<std::string, std::string> listed;
    for (const StoredFile& f : list.answer.files)
        listed[f.name] = std::to_string(f.size);
    std::map<std::string, std::string> expected;
    for (const auto& [name, bytes] : stored)
        expected[name] = std::to_string(bytes.size());
    EXPECT_EQ(listed, expected);

    // Each name is sized and then read back by a separate query; SCOPED_TRACE names the file in
    // any failure.
    for (const auto& [name, bytes] : stored) {
        SCOPED_TRACE(name);
        request.kind = QueryKind::kSize;
        request.name = name;
        const QueryResult size = RunQuery({"127.0.0.1", printer.Port()}, request, Limits(), token);
        EXPECT_EQ(VerifySize(size, static_cast<std::int64_t>(bytes.size())).verdict,
                  StoredVerdict::kIdentical)
            << size.reason;
        request.kind = QueryKind::kBytes;
        const QueryResult read = RunQuery({"127.0.0.1", printer.Port()}, request, Limits(), token);
        EXPECT_EQ(VerifyBytes(read, bytes).verdict, StoredVerdict::kIdentical) << read.reason;
    }
    EXPECT_EQ(printer.Files(), before);
}

TEST_F(PrinterQueryTest, AOneWayPrinterGivesNoAnswer) {
    // The extra argument starts the emulator in a mode where it takes jobs but sends nothing back.
    Emulator printer(Root(), 0, {"--one-way"});
    ASSERT_GT(printer.Port(), 0);
    Put(Disk() / "a.icc", "abc");
    PrinterQuery query({"127.0.0.1", printer.Port()}, Limits());
    const QueryResult result = query.Size(Location::Disk, "a.icc");
    EXPECT_EQ(result.outcome, QueryOutcome::kNoAnswer) << result.reason;
    const Verification v = VerifySize(result, 3);
    EXPECT_EQ(v.verdict, StoredVerdict::kUnverifiable);
    // The reason carries the query's outcome as its prefix, so the caller can tell no-answer from
    // other unverifiable cases.
    EXPECT_TRUE(v.reason.starts_with("no-answer")) << v.reason;
}

TEST_F(PrinterQueryTest, APrinterThatNeverAnswersTimesOutWithinTheLimit) {
    SilentListener listener;
    ASSERT_GT(listener.Port(), 0);
    QueryLimits limits = Limits();
    // With 1.5 s of allowed silence the query must give up no sooner than 1.5 s and well before
    // 3.5 s.
    limits.silence = 1500ms;
    const QueryResult result =
        PrinterQuery({"127.0.0.1", listener.Port()}, limits).List(Location::Disk);
    EXPECT_EQ(result.outcome, QueryOutcome::kTimedOut) << result.reason;
    EXPECT_GE(result.took, 1500ms);
    EXPECT_LT(result.took, 1500ms + 2s);

    // The whole query is bounded too, however the silences add up.
    limits.silence = 10s;
    // A 1 s total bound must cut in long before the 10 s silence bound, so the query ends in under
    // 3 s.
    limits.total = 1s;
    const QueryResult total =
        PrinterQuery({"127.0.0.1", listener.Port()}, limits).List(Location::Disk);
    EXPECT_EQ(total.outcome, QueryOutcome::kTimedOut) << total.reason;
    EXPECT_LT(total.took, 1s + 2s);
}

TEST_F(PrinterQueryTest, CancelEndsAWaitingQuery) {
    SilentListener listener;
    ASSERT_GT(listener.Port(), 0);
    std::atomic<bool> cancel = false;
    QueryLimits limits = Limits();
    limits.silence = 30s;
    // The query reads this flag while it waits; a 30 s silence bound ensures only the flag can end
    // it within the test's 5 s wait.
    limits.cancel = &cancel;
    // limits and cancel are captured by reference; they outlive the task because the future is
    // waited on before they leave scope.
    auto running = std::async(std::launch::async, [&] {
        return PrinterQuery({"127.0.0.1", listener.Port()}, limits).List(Location::Disk);
    });
    EXPECT_EQ(running.wait_for(300ms), std::future_status::timeout);
    cancel = true;
    ASSERT_EQ(running.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(running.get().outcome, QueryOutcome::kCancelled);
}

TEST_F(PrinterQueryTest, ARefusedPortIsRefusedAfterTheConnectLimit) {
    QueryLimits limits = Limits();
    limits.connect = 600ms;
    const QueryResult result =
        PrinterQuery({"127.0.0.1", test::CupsHarness::UnusedPort()}, limits).List(Location::Disk);
    EXPECT_EQ(result.outcome, QueryOutcome::kRefused) << result.reason;
    // At least 600 ms shows that refusals are retried until the connect limit, not given up at the
    // first one.
    EXPECT_GE(result.took, 600ms) << "tried again while refused";
    EXPECT_LT(result.took, 600ms + 2s);
    EXPECT_EQ(VerifySize(result, 1).verdict, StoredVerdict::kUnverifiable);
}

// A printer busy with a job on its one connection (as when CUPS sends it a profile): the
// query waits its turn, within its limits, and then sees the file that job stored.
TEST_F(PrinterQueryTest, ABusyPrinterIsWaitedFor) {
    Emulator printer(Root());
    ASSERT_GT(printer.Port(), 0);
    const std::string profile = RandomBytes(100 * 1024, 3);
    const std::string job = TransferJob(Location::Disk, "busy.icc", profile);
    Sender cups(printer.Port());
    // Half the job is sent and the connection kept open, so the printer stays busy with it.
    ASSERT_TRUE(cups.Send(job.substr(0, job.size() / 2)));

    auto running = std::async(std::launch::async, [&] {
        return PrinterQuery({"127.0.0.1", printer.Port()}, Limits())
            .Size(Location::Disk, "busy.icc");
    });
    // Still pending after 500 ms shows the query waits behind the open job rather than failing or
    // answering early.
    EXPECT_EQ(running.wait_for(500ms), std::future_status::timeout) << "waits behind the job";
    ASSERT_TRUE(cups.Send(job.substr(job.size() / 2)));
    ASSERT_TRUE(cups.Finish());
    ASSERT_EQ(running.wait_for(20s), std::future_status::ready);
    const QueryResult result = running.get();
    // 100*1024 = 102400 bytes: the query sees the whole file the finished job stored.
    EXPECT_EQ(VerifySize(result, static_cast<std::int64_t>(profile.size())).verdict,
              StoredVerdict::kIdentical)
        << result.reason;
}

TEST(PrinterQueryCups, TheDeviceUriOfAQueueLeadsToItsPrinter) {
    test::CupsHarness cups;
    ASSERT_TRUE(cups.Ready()) << cups.Error();
    QTemporaryDir dir;
    Emulator printer(dir.path().toStdString() + "/printer");
    ASSERT_GT(printer.Port(), 0);
    ASSERT_TRUE(cups.AddQueue("Alpha_1000", "Alpha 1000 PS", printer.Port()));

    CupsSpooler spooler;
    std::string uri;
    ASSERT_TRUE(spooler.GetPrinterDeviceUri("Alpha_1000", uri));
    EXPECT_TRUE(uri.starts_with("socket://127.0.0.1:" + std::to_string(printer.Port()))) << uri;
    const auto endpoint = EndpointOfDeviceUri(uri);
    ASSERT_TRUE(endpoint.has_value());
    EXPECT_EQ(endpoint->port, printer.Port());
    // The endpoint parsed from the uri reaches the emulator with the default limits.
    EXPECT_TRUE(PrinterQuery(*endpoint).List(Location::Disk).Answered());

    // For an unknown queue the call fails, sets the invalid-printer-name error and leaves uri
    // empty.
    EXPECT_FALSE(spooler.GetPrinterDeviceUri("No_Such_Queue", uri));
    EXPECT_EQ(spooler.GetLastError(), kErrorInvalidPrinterName);
    EXPECT_TRUE(uri.empty());
}

// The channel asks the printer after its jobs have left the (scripted) queue: what it tells
// follows what the printer's folder holds, not what the spooler said.
TEST_F(PrinterQueryTest, TheChannelTellsWhatThePrinterHoldsAfterItsJobs) {
    Emulator printer(Root());
    ASSERT_GT(printer.Port(), 0);
    const std::string profile = RandomBytes(5000, 7);
    const QString local = dir_.filePath("p.icc");
    test::WriteAll(local.toStdString(), profile);
    std::string changed = profile;
    // One bit flipped at offset 100 keeps the size at 5000.
    changed[100] ^= 1;
    const std::string socketUri = "socket://127.0.0.1:" + std::to_string(printer.Port());

    // One scenario: how the channel verifies, what the printer's folder holds, which device-uri
    // the queue reports, and the outcome, verdict and printer size the user must be told.
    struct Case {
        const char* name;
        VerifyMode mode;
        std::optional<std::string> printerHolds;  // nullopt: no such file
        std::string uri;
        Outcome told;
        StoredVerdict verdict;
        // -1 where the printer gave no size.
        std::int64_t printerSize;
    };
    const Case cases[] = {
        {"same", VerifyMode::kSize, profile, socketUri, Outcome::Downloaded,
         StoredVerdict::kIdentical, 5000},
        {"cut short", VerifyMode::kSize, profile.substr(0, 1000), socketUri, Outcome::Differs,
         StoredVerdict::kDiffers, 1000},
        {"missing", VerifyMode::kSize, std::nullopt, socketUri, Outcome::NotStored,
         StoredVerdict::kMissing, -1},
        {"a byte, by size", VerifyMode::kSize, changed, socketUri, Outcome::Downloaded,
         StoredVerdict::kIdentical, 5000},
        {"a byte, by bytes", VerifyMode::kBytes, changed, socketUri, Outcome::Differs,
         StoredVerdict::kDiffers, 5000},
        {"same, by bytes", VerifyMode::kBytes, profile, socketUri, Outcome::Downloaded,
         StoredVerdict::kIdentical, 5000},
        {"ipp", VerifyMode::kSize, std::nullopt, "ipp://10.0.0.1/ipp/print", Outcome::Downloaded,
         StoredVerdict::kUnverifiable, -1},
        {"not asked", VerifyMode::kNone, std::nullopt, socketUri, Outcome::Downloaded,
         StoredVerdict::kUnverifiable, -1},
    };
    // Each case empties the Disk folder and plants only the file the case names, so the channel's
    // verdict rests on the printer's folder alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Disk());
        if (c.printerHolds)
            Put(Disk() / "p.icc", *c.printerHolds);
        FakeSpooler fake;
        fake.AddPrinter("alpha", "Alpha 1000 PS");
        fake.SetDeviceUri("alpha", c.uri);
        test::ScriptedJobUser user;
        JobRequest request = MakeDownloadRequest("alpha", Location::Disk, "p.icc", local);
        request.verify = c.mode;
        PrintJobChannel channel(user, &fake);
        channel.SendDownloadJob(request);
        ASSERT_EQ(user.Outcomes(), std::vector<Outcome>{c.told});
        // With verification off the outcome is still told but no check is recorded.
        if (c.mode == VerifyMode::kNone) {
            EXPECT_TRUE(user.Checks().empty());
            continue;
        }
        ASSERT_EQ(user.Checks().size(), 1u);
        EXPECT_EQ(user.Checks()[0].mode, c.mode);
        EXPECT_EQ(user.Checks()[0].verification.verdict, c.verdict);
        EXPECT_EQ(user.Checks()[0].verification.printerSize, c.printerSize);
        // rfind with position 0 is a prefix test: a non-socket uri makes the check unverifiable
        // without contacting a printer.
        if (c.verdict == StoredVerdict::kUnverifiable) {
            EXPECT_EQ(user.Checks()[0].verification.reason.rfind("not-socket: ", 0), 0u);
        }
        // The error message quotes the size the printer reported, for example 1000 for the
        // cut-short case.
        if (c.told == Outcome::Differs) {
            EXPECT_NE(user.Messages()[0].text.indexOf(QString("guarda p.icc con otro contenido o "
                                                              "tamaño (%1 bytes)")
                                                          .arg(c.printerSize)),
                      -1)
                << user.Messages()[0].text.toStdString();
            EXPECT_EQ(user.Messages()[0].style, unsigned(kMbIconError));
        }
    }

    // A delete: watched out of the (scripted) queue, then the printer says whether the file
    // went. The fake does not run it, so the file's presence is the test's choice.
    for (const bool stillThere : {true, false}) {
        SCOPED_TRACE(stillThere ? "delete, still there" : "delete, gone");
        fs::remove_all(Disk());
        if (stillThere)
            Put(Disk() / "p.icc", "xyz");
        FakeSpooler fake;
        fake.AddPrinter("alpha", "Alpha 1000 PS");
        fake.SetDeviceUri("alpha", socketUri);
        fake.SetDefaultJobStatuses({0, 0x10});
        test::ScriptedJobUser user;
        JobRequest request = MakeDeleteRequest("alpha", Location::Disk, "p.icc");
        request.verify = VerifyMode::kSize;
        PrintJobChannel channel(user, &fake);
        channel.SendDeleteJob(request);
        EXPECT_EQ(fake.Doc(1).fetches, 3);  // watched until it left the queue
        EXPECT_EQ(user.Outcomes(),
                  std::vector<Outcome>{stillThere ? Outcome::NotDeleted : Outcome::DeleteSent});
        ASSERT_EQ(user.Checks().size(), 1u);
        EXPECT_EQ(user.Checks()[0].verification.verdict,
                  stillThere ? StoredVerdict::kDiffers : StoredVerdict::kMissing);
        // Every printer handle the channel opened has been closed again.
        EXPECT_EQ(fake.OpenHandles(), 0);
    }
}

}  // namespace
}  // namespace orv
