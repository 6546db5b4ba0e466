// How CUPS's answers read as job records, from IPP messages built here: no cupsd needed.
#include "platform/CupsMapping.h"

#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

// Deleter for the owning pointer: an `Ipp` frees its message with `ippDelete` when it goes out of
// scope, so a failed expectation never leaks the message.
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// The job record always carries job-id 57; job-state is added only when `state` holds a value, so
// the `missing_state` row gets a job record with no state attribute at all.
Ipp JobAnswer(std::optional<int> state) {
    Ipp ipp(ippNew());
    ippAddInteger(ipp.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 57);
    if (state)
        ippAddInteger(ipp.get(), IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", *state);
    return ipp;
}

// printer-state is always present, but printer-state-reasons is added only for a non-empty list,
// so the `processing` row with `{}` has no reasons attribute rather than an empty one; the strings
// go in with no language (nullptr) and their count cast to int.
Ipp PrinterAnswer(int state, std::vector<const char*> reasons) {
    Ipp ipp(ippNew());
    ippAddInteger(ipp.get(), IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", state);
    if (!reasons.empty()) {
        ippAddStrings(ipp.get(), IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons",
                      static_cast<int>(reasons.size()), nullptr, reasons.data());
    }
    return ipp;
}

// One row of the job table: the job-state sent (or none) and the three fields of the job record it
// must read as.
struct JobCase {
    const char* name;
    std::optional<int> state;
    bool inQueue;
    std::uint32_t status;
    bool needsPrinter;
};
// ctest names the row, not its bytes.
void PrintTo(const JobCase& c, std::ostream* os) {
    *os << c.name;
}

class JobStateTest : public ::testing::TestWithParam<JobCase> {};

TEST_P(JobStateTest, ReadsAsTheJobRecord) {
    const JobCase& c = GetParam();
    // The `Ipp` temporary lives until the end of this statement, so JobViewOf reads the message
    // while it exists and it is freed right after.
    const JobView view = JobViewOf(JobAnswer(c.state).get());
    EXPECT_EQ(view.inQueue, c.inQueue);
    EXPECT_EQ(view.status, c.status);
    EXPECT_EQ(view.needsPrinter, c.needsPrinter);
    // Only a state that says so is a completion; no state at all proves nothing.
    EXPECT_EQ(view.completed, c.state == IPP_JSTATE_COMPLETED);
}

// Job states as event notifications and the list of ended jobs report them.
TEST(JobStates, FromNotificationsAndTheListOfEndedJobs) {
    // Built and freed by hand here; EXPECT failures do not return early, so the `ippDelete` below
    // is still reached.
    ipp_t* answer = ippNew();
    // Job 57 is reported twice, first processing and then completed, and the expected map keeps
    // only the later state: 57 → completed, 58 → aborted.
    for (const auto& [job, state] :
         {std::pair{57, IPP_JSTATE_PROCESSING}, std::pair{57, IPP_JSTATE_COMPLETED},
          std::pair{58, IPP_JSTATE_ABORTED}}) {
        ippAddSeparator(answer);
        // Notifications name the job with notify-job-id, not job-id, and sit in the
        // event-notification group.
        ippAddInteger(answer, IPP_TAG_EVENT_NOTIFICATION, IPP_TAG_ENUM, "job-state", state);
        ippAddInteger(answer, IPP_TAG_EVENT_NOTIFICATION, IPP_TAG_INTEGER, "notify-job-id", job);
    }
    const std::map<std::uint32_t, int> states = JobStatesOf(answer);
    EXPECT_EQ(states,
              (std::map<std::uint32_t, int>{{57, IPP_JSTATE_COMPLETED}, {58, IPP_JSTATE_ABORTED}}));
    ippDelete(answer);

    // The list of ended jobs uses plain job groups: job-id then job-state, one group per job.
    ipp_t* jobs = ippNew();
    for (const auto& [job, state] :
         {std::pair{3, IPP_JSTATE_CANCELED}, std::pair{4, IPP_JSTATE_COMPLETED}}) {
        ippAddSeparator(jobs);
        ippAddInteger(jobs, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", job);
        ippAddInteger(jobs, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", state);
    }
    EXPECT_EQ(JobStateIn(jobs, 4), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(JobStateIn(jobs, 3), IPP_JSTATE_CANCELED);
    // A job absent from the list (5) reads as state 0.
    EXPECT_EQ(JobStateIn(jobs, 5), 0);
    ippDelete(jobs);
}

// Held, processing and stopped jobs stay queued and still need the printer; cancelled and aborted
// ones stay queued as deleted without the printer; a completed job, or one with no state, has left
// the queue with status 0. The last argument names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Cups, JobStateTest,
    ::testing::Values(JobCase{"pending", IPP_JSTATE_PENDING, true, 0, true},
                      // Held after it was handed over: by someone else, and told as such.
                      JobCase{"held", IPP_JSTATE_HELD, true, kJobStatusPaused, true},
                      JobCase{"processing", IPP_JSTATE_PROCESSING, true, kJobStatusPrinting, true},
                      JobCase{"stopped", IPP_JSTATE_STOPPED, true, kJobStatusError, true},
                      JobCase{"cancelled", IPP_JSTATE_CANCELED, true, kJobStatusDeleted, false},
                      JobCase{"aborted", IPP_JSTATE_ABORTED, true, kJobStatusDeleted, false},
                      JobCase{"completed", IPP_JSTATE_COMPLETED, false, 0, false},
                      JobCase{"missing_state", std::nullopt, false, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the printer table: printer-state, its reasons, and whether that reads as offline and
// which error reason is reported.
struct PrinterCase {
    const char* name;
    int state;
    std::vector<const char*> reasons;
    bool offline;
    std::string error;  // the first reason of error severity
};
// ctest names the row, not its bytes.
void PrintTo(const PrinterCase& c, std::ostream* os) {
    *os << c.name;
}

class PrinterStateTest : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(PrinterStateTest, OfflineOrNot) {
    const PrinterCase& c = GetParam();
    // Each call gets its own freshly built answer, as the temporary is freed at the end of each
    // statement.
    EXPECT_EQ(PrinterOffline(PrinterAnswer(c.state, c.reasons).get()), c.offline);
    EXPECT_EQ(PrinterErrorReason(PrinterAnswer(c.state, c.reasons).get()), c.error);
}

// A stopped printer is offline whatever its reasons, and a processing one is offline only with
// offline-report among them. Warnings such as media-low-warning are passed over when the error
// reason is picked, and the stopped jam row is both offline and reports media-jam-error.
INSTANTIATE_TEST_SUITE_P(
    Cups, PrinterStateTest,
    ::testing::Values(PrinterCase{"idle", IPP_PSTATE_IDLE, {"none"}, false, ""},
                      PrinterCase{"processing", IPP_PSTATE_PROCESSING, {}, false, ""},
                      PrinterCase{"stopped", IPP_PSTATE_STOPPED, {"none"}, true, ""},
                      PrinterCase{"paused", IPP_PSTATE_STOPPED, {"paused"}, true, ""},
                      PrinterCase{"offline_report_while_processing",
                                  IPP_PSTATE_PROCESSING,
                                  {"media-low-warning", "offline-report"},
                                  true,
                                  ""},
                      PrinterCase{"other_reasons",
                                  IPP_PSTATE_PROCESSING,
                                  {"media-low-warning", "connecting-to-device"},
                                  false,
                                  ""},
                      PrinterCase{"error_while_processing",
                                  IPP_PSTATE_PROCESSING,
                                  {"media-low-warning", "other-error"},
                                  false,
                                  "other-error"},
                      PrinterCase{"stopped_with_a_jam",
                                  IPP_PSTATE_STOPPED,
                                  {"media-jam-error"},
                                  true,
                                  "media-jam-error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CupsMapping, PrintersWithTheirDriversAndRecordSizes) {
    Ipp ipp(ippNew());
    // The operation group before the first printer must not be taken as a printer record.
    ippAddString(ipp.get(), IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr,
                 "utf-8");
    ippAddString(ipp.get(), IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "Alpha_1000");
    ippAddString(ipp.get(), IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr,
                 "Alpha 1000 PS");
    ippAddSeparator(ipp.get());
    ippAddString(ipp.get(), IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr,
                 "No name");  // a record without a name is skipped
    ippAddSeparator(ipp.get());
    // The third record has a name but no make-and-model, so its driver name comes out empty.
    ippAddString(ipp.get(), IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "Bare");
    std::size_t bytes = 0;
    const std::vector<InstalledPrinter> printers = PrintersOf(ipp.get(), bytes);
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[0].printerName, "Alpha_1000");
    EXPECT_EQ(printers[0].driverName, "Alpha 1000 PS");
    EXPECT_EQ(printers[1].printerName, "Bare");
    EXPECT_EQ(printers[1].driverName, "");
    // Each kept record counts a fixed 84 plus the lengths of its name and driver plus 2:
    // 84+10+13+2 = 109 for Alpha_1000 and 84+4+0+2 = 90 for Bare, 199 in all; the nameless record
    // adds nothing.
    EXPECT_EQ(bytes, (84u + 10 + 13 + 2) + (84u + 4 + 0 + 2));
}

TEST(CupsMapping, FailuresAsLastErrors) {
    // Not-found maps to whichever fallback the caller passes; service-unavailable becomes
    // spooler-unavailable and not-authorized a general failure, whatever the fallback.
    EXPECT_EQ(ErrorOf(IPP_STATUS_ERROR_NOT_FOUND, kErrorInvalidParameter), kErrorInvalidParameter);
    EXPECT_EQ(ErrorOf(IPP_STATUS_ERROR_NOT_FOUND, kErrorInvalidPrinterName),
              kErrorInvalidPrinterName);
    EXPECT_EQ(ErrorOf(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, kErrorInvalidParameter),
              kErrorSpoolerUnavailable);
    EXPECT_EQ(ErrorOf(IPP_STATUS_ERROR_NOT_AUTHORIZED, kErrorInvalidParameter), kErrorGenFailure);
}

}  // namespace
}  // namespace orv
