#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/CupsSpooler.h"
#include "support/CupsHarness.h"

namespace orv {
namespace {

using test::CupsHarness;
using test::PollUntil;
using test::RunCommand;

const DocInfo kRawDoc{"Color Profile", "RAW"};

// Bytes that a text-minded path would mangle (NUL, LF, ESC, 0xFF, every other value) and
// enough of them to take many pieces.
std::string Document(unsigned seed, std::size_t size) {
    std::string bytes = std::string("\x00\x0a\x1b\xff\r\n", 6) + "@PJL\r\n";
    for (int c = 0; c < 256; ++c)
        bytes += static_cast<char>(c);
    std::mt19937 random(seed);
    while (bytes.size() < size)
        bytes += static_cast<char>(random() & 0xff);
    return bytes;
}

class CupsSpoolerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness_.Ready()) << harness_.Error();
        port_ = harness_.StartListener();
        ASSERT_NE(port_, 0);
        // After the harness: the spooler reads CUPS_SERVER when it is made.
        spooler_ = std::make_unique<CupsSpooler>();
    }

    // Opens the queue, or fails the test.
    PrinterHandle Open(const std::string& queue) {
        PrinterHandle handle = 0;
        EXPECT_TRUE(spooler_->OpenPrinter(queue, handle)) << spooler_->GetLastError();
        return handle;
    }

    // Writes in pieces of varied sizes around the spooler's 64 KB gathering.
    bool WriteInPieces(PrinterHandle handle, const std::string& bytes) {
        static const std::size_t kSizes[] = {2048, 1, 70000, 3, 65536, 65535, 2048};
        std::size_t at = 0;
        for (int i = 0; at < bytes.size(); ++i) {
            std::size_t n = std::min(kSizes[i % std::size(kSizes)], bytes.size() - at);
            if (!spooler_->WritePrinter(handle, bytes.data() + at, n))
                return false;
            at += n;
        }
        return true;
    }

    // Polls the job as the channel does until it has left the queue; the statuses seen.
    std::vector<std::uint32_t> WatchUntilGone(PrinterHandle handle, std::uint32_t job) {
        std::vector<std::uint32_t> seen;
        bool gone = PollUntil([&] {
            JobRecord record;
            if (!spooler_->GetJob(handle, job, record))
                return true;
            seen.push_back(record.status);
            return false;
        });
        EXPECT_TRUE(gone) << "job " << job << " stayed in the queue";
        EXPECT_EQ(spooler_->GetLastError(), kErrorInvalidParameter);
        return seen;
    }

    // Polls until the job shows the status bits.
    bool WaitForStatus(PrinterHandle handle, std::uint32_t job, std::uint32_t bits) {
        return PollUntil(
            [&] {
                JobRecord record;
                return spooler_->GetJob(handle, job, record) && (record.status & bits) == bits;
            },
            std::chrono::seconds(30));
    }

    CupsHarness harness_;
    int port_ = 0;
    std::unique_ptr<CupsSpooler> spooler_;
};

TEST_F(CupsSpoolerTest, TwoDocumentsOnOneHandleArriveInOrderByteForByte) {
    ASSERT_TRUE(harness_.AddQueue("alpha", "Alpha 1000 PS", port_));
    const std::string first = Document(1, 300 * 1024);
    const std::string second = Document(2, 5000);
    PrinterHandle handle = Open("alpha");

    std::uint32_t job1 = spooler_->StartDocPrinter(handle, kRawDoc);
    ASSERT_NE(job1, 0u);
    ASSERT_TRUE(WriteInPieces(handle, first));
    ASSERT_TRUE(spooler_->EndDocPrinter(handle));

    // Nothing but "the printer is taking it" while it goes.
    for (std::uint32_t status : WatchUntilGone(handle, job1))
        EXPECT_EQ(status & ~std::uint32_t{kJobStatusPrinting}, 0u);
    std::size_t size = 0;
    EXPECT_FALSE(spooler_->GetJobSize(handle, job1, size));
    EXPECT_EQ(spooler_->GetLastError(), kErrorInvalidParameter);

    std::uint32_t job2 = spooler_->StartDocPrinter(handle, kRawDoc);
    ASSERT_NE(job2, 0u);
    EXPECT_NE(job2, job1);
    ASSERT_TRUE(WriteInPieces(handle, second));
    ASSERT_TRUE(spooler_->EndDocPrinter(handle));
    WatchUntilGone(handle, job2);
    EXPECT_TRUE(spooler_->ClosePrinter(handle));

    auto got1 = harness_.WaitForConnection(1);
    auto got2 = harness_.WaitForConnection(2);
    ASSERT_TRUE(got1 && got2);
    EXPECT_TRUE(*got1 == first) << "first document differs, " << got1->size() << " bytes";
    EXPECT_TRUE(*got2 == second) << "second document differs, " << got2->size() << " bytes";
}

TEST_F(CupsSpoolerTest, ClosePrinterSubmitsTheOpenDocument) {
    ASSERT_TRUE(harness_.AddQueue("alpha", "Alpha 1000 XPS", port_));
    const std::string text = "\x1b%-12345X@PJL\r\n(%disk0%a.icc) deletefile\r\n\x1b%-12345X";
    PrinterHandle handle = Open("alpha");
    ASSERT_NE(spooler_->StartDocPrinter(handle, {"Color Profile", "XPS_PASS"}), 0u);
    ASSERT_TRUE(spooler_->WritePrinter(handle, text.data(), text.size()));
    EXPECT_TRUE(spooler_->ClosePrinter(handle));

    auto got = harness_.WaitForConnection(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, text);
}

// Nothing of an aborted document, or of one whose writes failed, may reach the printer. The
// next document must be the printer's first connection.
TEST_F(CupsSpoolerTest, AbortedAndBrokenDocumentsNeverReachThePrinter) {
    ASSERT_TRUE(harness_.AddQueue("alpha", "Alpha 1000 PS", port_));
    const std::string partial = Document(3, 100 * 1024);
    PrinterHandle handle = Open("alpha");

    std::uint32_t aborted = spooler_->StartDocPrinter(handle, kRawDoc);
    ASSERT_NE(aborted, 0u);
    ASSERT_TRUE(WriteInPieces(handle, partial));
    EXPECT_TRUE(spooler_->AbortPrinter(handle));
    JobRecord record;
    // Cancelled, or gone already.
    if (spooler_->GetJob(handle, aborted, record)) {
        EXPECT_EQ(record.status, kJobStatusDeleted);
    }

    // cupsd goes away in the middle of a document.
    std::uint32_t broken = spooler_->StartDocPrinter(handle, kRawDoc);
    ASSERT_NE(broken, 0u);
    ASSERT_TRUE(WriteInPieces(handle, partial));
    ASSERT_TRUE(harness_.StopCups());
    bool failed = false;
    for (int i = 0; i < 10000 && !failed; ++i) {
        failed = !spooler_->WritePrinter(handle, partial.data(), 2048);
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(spooler_->GetLastError(), kErrorSpoolerUnavailable);
    EXPECT_FALSE(spooler_->EndDocPrinter(handle));
    spooler_->ClosePrinter(handle);
    ASSERT_TRUE(harness_.StartCups());

    const std::string marker = "the next document";
    handle = Open("alpha");
    std::uint32_t next = spooler_->StartDocPrinter(handle, kRawDoc);
    ASSERT_NE(next, 0u);
    ASSERT_TRUE(spooler_->WritePrinter(handle, marker.data(), marker.size()));
    ASSERT_TRUE(spooler_->EndDocPrinter(handle));
    WatchUntilGone(handle, next);
    EXPECT_TRUE(spooler_->ClosePrinter(handle));
    auto got = harness_.WaitForConnection(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, marker);
    EXPECT_EQ(harness_.Connections(), 1);
}

TEST_F(CupsSpoolerTest, QueuesAreListedAndOpenedByName) {
    std::vector<InstalledPrinter> printers{{"stale", "entry"}};
    std::size_t bytesNeeded = 1;
    EXPECT_TRUE(spooler_->EnumPrinters(printers, bytesNeeded));
    EXPECT_TRUE(printers.empty());

    ASSERT_TRUE(harness_.AddQueue("alpha", "Alpha 1000 PS", port_));
    ASSERT_TRUE(harness_.AddQueue("beta_2", "Beta 2000 XPS v1.2", port_));
    ASSERT_TRUE(spooler_->EnumPrinters(printers, bytesNeeded));
    std::sort(printers.begin(), printers.end(),
              [](const auto& a, const auto& b) { return a.printerName < b.printerName; });
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[0].printerName, "alpha");
    EXPECT_EQ(printers[0].driverName, "Alpha 1000 PS");
    EXPECT_EQ(printers[1].printerName, "beta_2");
    EXPECT_EQ(printers[1].driverName, "Beta 2000 XPS v1.2");
    EXPECT_GT(bytesNeeded, 0u);

    PrinterHandle handle = Open("beta_2");
    std::string driver;
    EXPECT_TRUE(spooler_->GetPrinterDriverName(handle, driver));
    EXPECT_EQ(driver, "Beta 2000 XPS v1.2");
    EXPECT_TRUE(spooler_->ClosePrinter(handle));
    EXPECT_FALSE(spooler_->ClosePrinter(handle));
    EXPECT_EQ(spooler_->GetLastError(), kErrorInvalidHandle);

    EXPECT_FALSE(spooler_->OpenPrinter("gamma", handle));
    EXPECT_EQ(spooler_->GetLastError(), kErrorInvalidPrinterName);
    EXPECT_EQ(handle, 0u);
}

// The queue's printer does not answer: after the connect timeout the error policy stops the
// queue, and the job shows the off-line bit until it is deleted.
TEST_F(CupsSpoolerTest, JobForAnUnreachablePrinterShowsOfflineUntilDeleted) {
    ASSERT_TRUE(harness_.AddQueue("dead", "Alpha 1000 PS", CupsHarness::UnusedPort(), 1));
    PrinterHandle handle = Open("dead");
    std::uint32_t job = spooler_->StartDocPrinter(handle, kRawDoc);
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(spooler_->WritePrinter(handle, "x", 1));
    ASSERT_TRUE(spooler_->EndDocPrinter(handle));

    EXPECT_TRUE(WaitForStatus(handle, job, kJobStatusOffline));
    EXPECT_NE(RunCommand("lpstat -p dead").output.find("disabled"), std::string::npos);

    ASSERT_TRUE(spooler_->DeleteJob(handle, job));
    JobRecord record;
    ASSERT_TRUE(spooler_->GetJob(handle, job, record));
    EXPECT_EQ(record.status, kJobStatusDeleted);
    EXPECT_TRUE(spooler_->ClosePrinter(handle));
}

// A stopped queue holds the released job (off line); cancelled from outside it is deleted.
TEST_F(CupsSpoolerTest, JobCancelledFromOutsideShowsDeleted) {
    ASSERT_TRUE(harness_.AddQueue("alpha", "Alpha 1000 PS", port_));
    ASSERT_EQ(RunCommand("cupsdisable alpha").exitCode, 0);
    PrinterHandle handle = Open("alpha");
    std::uint32_t job = spooler_->StartDocPrinter(handle, kRawDoc);
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(spooler_->WritePrinter(handle, "x", 1));
    ASSERT_TRUE(spooler_->EndDocPrinter(handle));

    // While the job is queued the record size query fails with 122 and says how much to
    // allocate; a fetch that succeeds leaves that error in place.
    std::size_t size = 0;
    EXPECT_FALSE(spooler_->GetJobSize(handle, job, size));
    EXPECT_EQ(spooler_->GetLastError(), kErrorInsufficientBuffer);
    EXPECT_GT(size, 0u);
    JobRecord record;
    ASSERT_TRUE(spooler_->GetJob(handle, job, record));
    EXPECT_EQ(record.status, kJobStatusOffline);
    EXPECT_EQ(spooler_->GetLastError(), kErrorInsufficientBuffer);

    ASSERT_EQ(RunCommand("cancel " + std::to_string(job)).exitCode, 0);
    EXPECT_TRUE(WaitForStatus(handle, job, kJobStatusDeleted));
    ASSERT_TRUE(spooler_->GetJob(handle, job, record));
    EXPECT_EQ(record.status, kJobStatusDeleted);
    EXPECT_TRUE(spooler_->ClosePrinter(handle));
    EXPECT_EQ(harness_.Connections(), 0);
}

// Without cupsd nothing may look like a job that has left the queue.
TEST_F(CupsSpoolerTest, CupsdGoneIsASpoolerFailure) {
    ASSERT_TRUE(harness_.AddQueue("alpha", "Alpha 1000 PS", port_));
    ASSERT_EQ(RunCommand("cupsdisable alpha").exitCode, 0);
    PrinterHandle handle = Open("alpha");
    std::uint32_t job = spooler_->StartDocPrinter(handle, kRawDoc);
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(spooler_->WritePrinter(handle, "x", 1));
    ASSERT_TRUE(spooler_->EndDocPrinter(handle));
    ASSERT_TRUE(harness_.StopCups());

    JobRecord record;
    EXPECT_FALSE(spooler_->GetJob(handle, job, record));
    EXPECT_EQ(spooler_->GetLastError(), kErrorSpoolerUnavailable);
    std::size_t size = 0;
    EXPECT_FALSE(spooler_->GetJobSize(handle, job, size));
    EXPECT_EQ(spooler_->GetLastError(), kErrorSpoolerUnavailable);

    PrinterHandle another = 0;
    EXPECT_FALSE(spooler_->OpenPrinter("alpha", another));
    EXPECT_EQ(spooler_->GetLastError(), kErrorSpoolerUnavailable);
    std::vector<InstalledPrinter> printers;
    std::size_t bytesNeeded = 1;
    EXPECT_FALSE(spooler_->EnumPrinters(printers, bytesNeeded));
    EXPECT_EQ(bytesNeeded, 0u);
    EXPECT_EQ(spooler_->StartDocPrinter(handle, kRawDoc), 0u);
    EXPECT_EQ(spooler_->GetLastError(), kErrorSpoolerUnavailable);
    spooler_->ClosePrinter(handle);
}

// With notifications, a wait for news of a job ends with the job, not at its limit; without
// them it does not wait at all.
TEST_F(CupsSpoolerTest, AWaitForNewsOfAJobEndsWhenTheJobEnds) {
    ASSERT_TRUE(harness_.AddQueue("alpha", "Alpha 1000 PS", port_));
    PrinterHandle handle = Open("alpha");
    std::uint32_t job = spooler_->StartDocPrinter(handle, kRawDoc);
    ASSERT_NE(job, 0u);
    EXPECT_FALSE(spooler_->WaitForJobEvent(handle, job, 1000));  // off by default

    spooler_->SetJobNotifications(true);
    ASSERT_TRUE(WriteInPieces(handle, Document(3, 200 * 1024)));
    ASSERT_TRUE(spooler_->EndDocPrinter(handle));
    const auto limit = std::chrono::seconds(60);
    const auto start = std::chrono::steady_clock::now();
    JobRecord record;
    while (spooler_->GetJob(handle, job, record)) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, limit) << "the job never ended";
        EXPECT_TRUE(spooler_->WaitForJobEvent(handle, job, 60000));
    }
    EXPECT_EQ(spooler_->GetLastError(), kErrorInvalidParameter);
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit);
    EXPECT_TRUE(spooler_->ClosePrinter(handle));
}

}  // namespace
}  // namespace orv
