// The command line's arguments: what each reads as, and every usage error (exit status 2).
#include <gtest/gtest.h>

#include <ostream>

#include "cli/CliOptions.h"
#include "support/QtPrinters.h"

namespace orv::cli {
namespace {

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line + ' ') {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

struct AcceptedCase {
    const char* name;
    const char* line;
    CliOptions::Command command;
    QStringList printers;
    bool all;
    QString location;
    double timeout;
    int jobs;
    QStringList operands;
};
// ctest names the row, not its bytes.
void PrintTo(const AcceptedCase& c, std::ostream* os) {
    *os << c.name;
}

class AcceptedTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedTest, ReadsAs) {
    const AcceptedCase& c = GetParam();
    CliOptions options;
    QString error;
    ASSERT_TRUE(ParseCommandLine(Words(c.line), options, error)) << error.toStdString();
    EXPECT_EQ(options.command, c.command);
    EXPECT_EQ(options.printers, c.printers);
    EXPECT_EQ(options.all, c.all);
    EXPECT_EQ(options.location, c.location);
    EXPECT_EQ(options.timeoutSeconds, c.timeout);
    EXPECT_EQ(options.jobs, c.jobs);
    EXPECT_EQ(options.operands, c.operands);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, AcceptedTest,
    ::testing::Values(
        AcceptedCase{
            "printers", "printers --json", CliOptions::kPrinters, {}, false, "", 60, 4, {}},
        AcceptedCase{"download_defaults",
                     "download --printer A a.icc",
                     CliOptions::kDownload,
                     {"A"},
                     false,
                     "",
                     60,
                     4,
                     {"a.icc"}},
        AcceptedCase{"download_everything",
                     "-h srv:631 download --all --printer B --printer A --printer B --location "
                     "flash --timeout 2.5 --jobs 20 --json --force a.icc b.icm",
                     CliOptions::kDownload,
                     {"B", "A"},
                     true,
                     "flash",
                     2.5,
                     20,
                     {"a.icc", "b.icm"}},
        AcceptedCase{"options_after_files",
                     "download a.icc --all --location memory",
                     CliOptions::kDownload,
                     {},
                     true,
                     "memory",
                     60,
                     4,
                     {"a.icc"}},
        AcceptedCase{"dash_dash_ends_options",
                     "delete --all -- --odd.icc",
                     CliOptions::kDelete,
                     {},
                     true,
                     "",
                     60,
                     4,
                     {"--odd.icc"}},
        AcceptedCase{"help_wins", "download --help", CliOptions::kHelp, {}, false, "", 60, 4, {}},
        AcceptedCase{
            "info", "info --json a.icc", CliOptions::kInfo, {}, false, "", 60, 4, {"a.icc"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    const char* line;
};
// ctest names the row, not its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, IsAUsageError) {
    CliOptions options;
    QString error;
    EXPECT_FALSE(ParseCommandLine(Words(GetParam().line), options, error));
    EXPECT_FALSE(error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, RefusedTest,
    ::testing::Values(RefusedCase{"nothing", ""}, RefusedCase{"unknown_command", "upload a.icc"},
                      RefusedCase{"no_printer", "download a.icc"},
                      RefusedCase{"no_file", "download --all"},
                      RefusedCase{"no_name", "delete --printer A"},
                      RefusedCase{"unknown_location", "download --all --location tape a.icc"},
                      RefusedCase{"delete_in_memory", "delete --all --location memory x.icc"},
                      RefusedCase{"as_for_two_files", "download --all --as x.icc a.icc b.icc"},
                      RefusedCase{"zero_timeout", "download --all --timeout 0 a.icc"},
                      RefusedCase{"timeout_text", "download --all --timeout soon a.icc"},
                      RefusedCase{"zero_jobs", "download --all --jobs 0 a.icc"},
                      RefusedCase{"fractional_jobs", "download --all --jobs 1.5 a.icc"},
                      RefusedCase{"missing_value", "download --all a.icc --printer"},
                      RefusedCase{"option_before_command", "--all download a.icc"},
                      RefusedCase{"download_option_on_delete", "delete --all --as x y"},
                      RefusedCase{"printer_option_on_info", "info --all a.icc"},
                      RefusedCase{"printers_with_argument", "printers Alpha"},
                      RefusedCase{"unknown_option", "download --all --quick a.icc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliUsage, NamesEveryCommandAndOption) {
    const QString usage = UsageText();
    for (const char* word : {"printers", "download", "delete", "info", "-h SERVER[:PORT]",
                             "--printer", "--all", "--location", "--as", "--timeout", "--jobs",
                             "--force", "--json", "--help", "--version"}) {
        EXPECT_TRUE(usage.contains(QLatin1String(word))) << word;
    }
}

}  // namespace
}  // namespace orv::cli
