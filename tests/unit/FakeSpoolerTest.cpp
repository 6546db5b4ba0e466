/*
 * Drives FakeSpooler through the calls a print path makes (open, start, write, end, abort, delete,
 * close, fetch and size queries, printer enumeration) and checks both the answers and what the
 * fake records per document. Each fixture registers one printer. Job status sequences scripted per
 * job number, failures scripted per call, and a hook on every fetch decide what the calls return.
 * `Doc(n)` and the job numbers in the scripts count documents in the order they were started.
 */
#include "support/FakeSpooler.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace orv {
namespace {

using Call = FakeSpooler::Call;

// Document info shared by most starts; one test passes its own to check that the datatype is
// recorded.
const DocInfo kDoc{"Color Profile", "RAW"};

class FakeSpoolerTest : public ::testing::Test {
protected:
    FakeSpoolerTest() { fake.AddPrinter("Alpha 1000", "Alpha 1000 PS"); }

    // On failure the expectation is recorded and handle 0 is returned, so the test goes on and
    // fails at its next check.
    PrinterHandle Open() {
        PrinterHandle handle = 0;
        EXPECT_TRUE(fake.OpenPrinter("Alpha 1000", handle));
        return handle;
    }

    // Fetches until the job has left the queue; the status words seen.
    std::vector<std::uint32_t> Watch(PrinterHandle handle, std::uint32_t job) {
        std::vector<std::uint32_t> seen;
        JobRecord record;
        // Stops when GetJob fails, which is how a job leaving the queue shows, or after 100
        // fetches, so a sequence that never ends cannot hang the test.
        for (int i = 0; i < 100 && fake.GetJob(handle, job, record); ++i) {
            seen.push_back(record.status);
        }
        return seen;
    }

    FakeSpooler fake;
};

TEST_F(FakeSpoolerTest, JobsShowTheirSequencesInStartOrder) {
    // Only the second job gets the three-step sequence; every other job shows a single status 0
    // before it leaves.
    fake.SetJobStatuses(2, {0, kJobStatusOffline, 0});
    fake.SetDefaultJobStatuses({0});
    PrinterHandle handle = Open();
    std::uint32_t first = fake.StartDocPrinter(handle, kDoc);
    ASSERT_TRUE(fake.EndDocPrinter(handle));
    std::uint32_t second = fake.StartDocPrinter(handle, kDoc);
    ASSERT_TRUE(fake.EndDocPrinter(handle));
    ASSERT_NE(first, second);

    // The size query fails with 122 while the job is queued; a good fetch leaves that error.
    std::size_t size = 0;
    EXPECT_FALSE(fake.GetJobSize(handle, second, size));
    EXPECT_EQ(fake.GetLastError(), kErrorInsufficientBuffer);
    EXPECT_GT(size, 0u);
    // The three scripted records are seen, then a fourth fetch fails, which is why Doc(2) counts 4
    // fetches below; the first job gives one record and one failing fetch, 2 in all.
    EXPECT_EQ(Watch(handle, second), (std::vector<std::uint32_t>{0, kJobStatusOffline, 0}));
    EXPECT_EQ(fake.GetLastError(), kErrorInvalidParameter);
    // Once the job has left the queue, the size query fails with invalid parameter instead of 122.
    EXPECT_FALSE(fake.GetJobSize(handle, second, size));
    EXPECT_EQ(fake.GetLastError(), kErrorInvalidParameter);

    EXPECT_EQ(Watch(handle, first), std::vector<std::uint32_t>{0});
    EXPECT_EQ(fake.Doc(1).fetches, 2);
    EXPECT_EQ(fake.Doc(2).fetches, 4);
}

TEST_F(FakeSpoolerTest, ScriptedFailuresHitTheChosenCall) {
    // Traced below, these land on the second write of the second document, the third
    // StartDocPrinter, and the second fetch of the first job.
    fake.Fail({Call::WritePrinter, kErrorGenFailure, 2, 2});
    fake.Fail({Call::StartDocPrinter, kErrorSpoolerUnavailable, 3});
    fake.Fail({Call::GetJob, kErrorSpoolerUnavailable, 2, 1});
    fake.SetJobStatuses(1, {0, 0, kJobStatusDeleted});
    std::vector<std::pair<std::uint32_t, int>> hooked;
    // The hook sees every fetch with its 1-based number, the failing one included.
    fake.SetFetchHook([&](std::uint32_t job, int fetch) { hooked.emplace_back(job, fetch); });
    PrinterHandle handle = Open();

    std::uint32_t job = fake.StartDocPrinter(handle, kDoc);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fake.WritePrinter(handle, "a", 1));
    fake.EndDocPrinter(handle);
    ASSERT_NE(fake.StartDocPrinter(handle, kDoc), 0u);
    EXPECT_TRUE(fake.WritePrinter(handle, "b", 1));
    // The failed write is not kept, so the second document's bytes are "bd".
    EXPECT_FALSE(fake.WritePrinter(handle, "c", 1));
    EXPECT_EQ(fake.GetLastError(), kErrorGenFailure);
    EXPECT_TRUE(fake.WritePrinter(handle, "d", 1));
    EXPECT_TRUE(fake.AbortPrinter(handle));
    // The third start fails and returns job number 0.
    EXPECT_EQ(fake.StartDocPrinter(handle, kDoc), 0u);
    EXPECT_EQ(fake.GetLastError(), kErrorSpoolerUnavailable);

    // A failing fetch takes its place in the sequence.
    JobRecord record;
    EXPECT_TRUE(fake.GetJob(handle, job, record));
    EXPECT_FALSE(fake.GetJob(handle, job, record));
    EXPECT_EQ(fake.GetLastError(), kErrorSpoolerUnavailable);
    // The failed second fetch used up the second status, so the third fetch returns the third:
    // deleted.
    EXPECT_TRUE(fake.GetJob(handle, job, record));
    EXPECT_EQ(record.status, kJobStatusDeleted);
    EXPECT_EQ(hooked, (std::vector<std::pair<std::uint32_t, int>>{{job, 1}, {job, 2}, {job, 3}}));

    ASSERT_EQ(fake.Documents().size(), 2u);
    // `writes` keeps each write apart; `Bytes()` joins them.
    EXPECT_EQ(fake.Doc(1).writes, (std::vector<std::string>{"a", "a", "a"}));
    EXPECT_EQ(fake.Doc(2).Bytes(), "bd");
    EXPECT_TRUE(fake.Doc(2).aborted);
}

TEST_F(FakeSpoolerTest, RecordsHowDocumentsEndAndHandlesClose) {
    fake.SetDefaultJobStatuses({0, 0});
    PrinterHandle handle = Open();
    std::uint32_t ended = fake.StartDocPrinter(handle, {"Color Profile", "XPS_PASS"});
    fake.WritePrinter(handle, "x", 1);
    fake.EndDocPrinter(handle);
    // After DeleteJob the job can no longer be fetched, and the document is marked deleted.
    EXPECT_TRUE(fake.DeleteJob(handle, ended));
    JobRecord record;
    EXPECT_FALSE(fake.GetJob(handle, ended, record));
    EXPECT_EQ(fake.GetLastError(), kErrorInvalidParameter);
    // This second document is never ended, so closing the handle marks it closedOpen instead of
    // ended.
    fake.StartDocPrinter(handle, kDoc);
    EXPECT_EQ(fake.OpenHandles(), 1);
    EXPECT_TRUE(fake.ClosePrinter(handle));
    EXPECT_EQ(fake.OpenHandles(), 0);
    // A closed handle is rejected with invalid handle.
    EXPECT_FALSE(fake.WritePrinter(handle, "y", 1));
    EXPECT_EQ(fake.GetLastError(), kErrorInvalidHandle);

    EXPECT_TRUE(fake.Doc(1).ended);
    EXPECT_TRUE(fake.Doc(1).deleted);
    EXPECT_EQ(fake.Doc(1).info.datatype, "XPS_PASS");
    EXPECT_EQ(fake.Doc(1).printerName, "Alpha 1000");
    EXPECT_FALSE(fake.Doc(2).ended);
    EXPECT_TRUE(fake.Doc(2).closedOpen);

    PrinterHandle none = 0;
    EXPECT_FALSE(fake.OpenPrinter("Beta", none));
    EXPECT_EQ(fake.GetLastError(), kErrorInvalidPrinterName);
    // The failing open counts too: the fixture's open plus this one make 2.
    EXPECT_EQ(fake.Calls(Call::OpenPrinter), 2);

    std::vector<InstalledPrinter> printers;
    std::size_t bytesNeeded = 0;
    EXPECT_TRUE(fake.EnumPrinters(printers, bytesNeeded));
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].driverName, "Alpha 1000 PS");
    // Makes EnumPrinters fail with insufficient buffer while reporting 336 as the bytes needed.
    fake.FailEnumeration(336);
    EXPECT_FALSE(fake.EnumPrinters(printers, bytesNeeded));
    EXPECT_EQ(bytesNeeded, 336u);
    EXPECT_EQ(fake.GetLastError(), kErrorInsufficientBuffer);
}

}  // namespace
}  // namespace orv
