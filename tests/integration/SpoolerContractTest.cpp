// What the print job channel relies on from a spooler, run against the scripted fake and
// against CUPS (a private cupsd with a capture listener), so the fake cannot drift from the
// spooler it stands for.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/CupsSpooler.h"
#include "support/CupsHarness.h"
#include "support/FakeSpooler.h"

namespace orv {
namespace {

const DocInfo kDoc{"Color Profile", "RAW"};

// One spooler under test, with a queue named "alpha" whose driver is "Alpha 1000 PS".
class Backend {
public:
    virtual ~Backend() = default;
    virtual Spooler& Get() = 0;
    // From now on, jobs stay in the queue until deleted.
    virtual void HoldJobs() = 0;
};

class FakeBackend : public Backend {
public:
    FakeBackend() { fake_.AddPrinter("alpha", "Alpha 1000 PS"); }
    Spooler& Get() override { return fake_; }
    void HoldJobs() override { fake_.SetDefaultJobStatuses(std::vector<std::uint32_t>(1000, 0)); }

private:
    FakeSpooler fake_;
};

class CupsBackend : public Backend {
public:
    CupsBackend() {
        if (!harness_.Ready())
            return;
        const int port = harness_.StartListener();
        if (port > 0 && harness_.AddQueue("alpha", "Alpha 1000 PS", port))
            spooler_ = std::make_unique<CupsSpooler>();
    }
    bool Ready() const { return spooler_ != nullptr; }
    Spooler& Get() override { return *spooler_; }
    void HoldJobs() override { test::RunCommand("cupsdisable alpha"); }

private:
    test::CupsHarness harness_;
    std::unique_ptr<CupsSpooler> spooler_;
};

struct BackendKind {
    const char* name;
    std::function<std::unique_ptr<Backend>()> make;
};
// ctest names the row, not its bytes.
void PrintTo(const BackendKind& c, std::ostream* os) {
    *os << c.name;
}

class SpoolerContractTest : public ::testing::TestWithParam<BackendKind> {
protected:
    void SetUp() override {
        backend_ = GetParam().make();
        if (auto* cups = dynamic_cast<CupsBackend*>(backend_.get()); cups && !cups->Ready())
            GTEST_FAIL() << "cupsd did not start";
    }
    Spooler& S() { return backend_->Get(); }

    PrinterHandle Open() {
        PrinterHandle handle = 0;
        EXPECT_TRUE(S().OpenPrinter("alpha", handle));
        return handle;
    }
    // A document with `bytes`, ended; its job ID.
    std::uint32_t Submit(PrinterHandle handle, const std::string& bytes) {
        const std::uint32_t job = S().StartDocPrinter(handle, kDoc);
        EXPECT_NE(job, 0u);
        EXPECT_TRUE(S().WritePrinter(handle, bytes.data(), bytes.size()));
        EXPECT_TRUE(S().EndDocPrinter(handle));
        return job;
    }
    // True once fetches of the job fail with "not in the queue" (or show it thrown away,
    // which the channel reads as a failed download).
    bool LeavesOrIsThrownAway(PrinterHandle handle, std::uint32_t job) {
        return test::PollUntil([&] {
            JobRecord record;
            if (S().GetJob(handle, job, record))
                return (record.status & kJobStatusDeleted) != 0;
            return S().GetLastError() == kErrorInvalidParameter;
        });
    }

    std::unique_ptr<Backend> backend_;
};

TEST_P(SpoolerContractTest, PrintersAndHandles) {
    std::vector<InstalledPrinter> printers;
    std::size_t needed = 0;
    ASSERT_TRUE(S().EnumPrinters(printers, needed));
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].printerName, "alpha");
    EXPECT_EQ(printers[0].driverName, "Alpha 1000 PS");
    EXPECT_GT(needed, 84u);

    PrinterHandle handle = 0;
    EXPECT_FALSE(S().OpenPrinter("no_such_queue", handle));
    EXPECT_EQ(S().GetLastError(), kErrorInvalidPrinterName);

    handle = Open();
    std::string driver;
    EXPECT_TRUE(S().GetPrinterDriverName(handle, driver));
    EXPECT_EQ(driver, "Alpha 1000 PS");
    EXPECT_FALSE(S().WritePrinter(handle, "x", 1));
    EXPECT_EQ(S().GetLastError(), kErrorNoStartDoc);
    EXPECT_FALSE(S().EndDocPrinter(handle));
    EXPECT_EQ(S().GetLastError(), kErrorNoStartDoc);
    EXPECT_TRUE(S().ClosePrinter(handle));
    EXPECT_FALSE(S().GetPrinterDriverName(handle, driver));
    EXPECT_EQ(S().GetLastError(), kErrorInvalidHandle);
    EXPECT_FALSE(S().ClosePrinter(handle));
    EXPECT_EQ(S().GetLastError(), kErrorInvalidHandle);
}

TEST_P(SpoolerContractTest, AnEndedJobLeavesTheQueue) {
    const PrinterHandle handle = Open();
    const std::uint32_t job = Submit(handle, "bytes");
    EXPECT_TRUE(LeavesOrIsThrownAway(handle, job));
    JobRecord record;
    EXPECT_FALSE(S().GetJob(handle, job, record));
    EXPECT_EQ(S().GetLastError(), kErrorInvalidParameter);
    std::size_t size = 0;
    EXPECT_FALSE(S().GetJobSize(handle, job, size));
    EXPECT_EQ(S().GetLastError(), kErrorInvalidParameter);
    EXPECT_TRUE(S().ClosePrinter(handle));
}

TEST_P(SpoolerContractTest, AQueuedJobCanBeWatchedAndDeleted) {
    backend_->HoldJobs();
    const PrinterHandle handle = Open();
    const std::uint32_t job = Submit(handle, "bytes");
    std::size_t size = 0;
    EXPECT_FALSE(S().GetJobSize(handle, job, size));
    EXPECT_EQ(S().GetLastError(), kErrorInsufficientBuffer);
    EXPECT_GT(size, 0u);
    JobRecord record;
    ASSERT_TRUE(S().GetJob(handle, job, record));
    EXPECT_EQ(record.status & (kJobStatusDeleted | kJobStatusError), 0u);
    // A successful fetch leaves the size query's error behind.
    EXPECT_EQ(S().GetLastError(), kErrorInsufficientBuffer);

    EXPECT_TRUE(S().DeleteJob(handle, job));
    EXPECT_TRUE(LeavesOrIsThrownAway(handle, job));
    EXPECT_TRUE(S().ClosePrinter(handle));
}

TEST_P(SpoolerContractTest, AbortedOrClosedOpenDocuments) {
    backend_->HoldJobs();
    const PrinterHandle handle = Open();
    // Thrown away: its job never reads as waiting in the queue.
    const std::uint32_t aborted = S().StartDocPrinter(handle, kDoc);
    ASSERT_NE(aborted, 0u);
    EXPECT_TRUE(S().WritePrinter(handle, "half", 4));
    EXPECT_TRUE(S().AbortPrinter(handle));
    EXPECT_TRUE(LeavesOrIsThrownAway(handle, aborted));

    // Closing with a document open hands the job over.
    const std::uint32_t closed = S().StartDocPrinter(handle, kDoc);
    ASSERT_NE(closed, 0u);
    EXPECT_NE(closed, aborted);
    EXPECT_TRUE(S().WritePrinter(handle, "whole", 5));
    EXPECT_TRUE(S().ClosePrinter(handle));
    const PrinterHandle again = Open();
    JobRecord record;
    ASSERT_TRUE(S().GetJob(again, closed, record));
    EXPECT_EQ(record.status & kJobStatusDeleted, 0u);
    EXPECT_TRUE(S().DeleteJob(again, closed));
    EXPECT_TRUE(S().ClosePrinter(again));
}

INSTANTIATE_TEST_SUITE_P(
    Spoolers, SpoolerContractTest,
    ::testing::Values(BackendKind{"Fake", [] { return std::make_unique<FakeBackend>(); }},
                      BackendKind{"Cups", [] { return std::make_unique<CupsBackend>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
