// The command line's arguments: what each reads as, and every usage error (exit status 2).
#include <gtest/gtest.h>

#include <ostream>

#include "cli/CliOptions.h"
#include "support/QtPrinters.h"

namespace orv::cli {
namespace {

// Splits on single spaces with no quoting. The appended space flushes the last word, and empty
// words from repeated spaces are dropped, so "a  b" gives {a, b} and "" gives no words.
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

// One parse that must succeed, with the fields CliOptions should then hold; rows giving no
// --timeout or --jobs expect 60 and 4.
struct AcceptedCase {
    const char* name;
    const char* line;
    CliOptions::Command command;
    QStringList printers;
    bool all;
    QString location;
    double timeout;
    int jobs;
    QByteArrayList operands;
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
    // ASSERT ends the row at a failed parse, so the field checks never run on a partly filled
    // options.
    ASSERT_TRUE(ParseCommandLine(Words(c.line), options, error)) << error.toStdString();
    EXPECT_EQ(options.command, c.command);
    // printers compares as an ordered list, so the order kept for repeated --printer values
    // matters.
    EXPECT_EQ(options.printers, c.printers);
    EXPECT_EQ(options.all, c.all);
    EXPECT_EQ(options.location, c.location);
    EXPECT_EQ(options.timeoutSeconds, c.timeout);
    EXPECT_EQ(options.jobs, c.jobs);
    EXPECT_EQ(options.operands, c.operands);
}

// The lambda names each test after the row's first field, so names must be unique and made of
// letters, digits and underscores. download_everything expects -h before the command, and B, A, B
// kept once each in first-seen order as B, A. options_after_files expects options after operands;
// after --, --odd.icc is an operand. help_wins expects --help to replace the command and leave all
// false.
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
        AcceptedCase{
            "help_wins", "download --all --help", CliOptions::kHelp, {}, false, "", 60, 4, {}},
        AcceptedCase{"option_equals_value",
                     "download --printer=A --timeout=5 --jobs=2 --location=disk a.icc",
                     CliOptions::kDownload,
                     {"A"},
                     false,
                     "disk",
                     5,
                     2,
                     {"a.icc"}},
        AcceptedCase{
            "info", "info --json a.icc", CliOptions::kInfo, {}, false, "", 60, 4, {"a.icc"}},
        AcceptedCase{"list",
                     "list --all --location flash --jobs 8 --json",
                     CliOptions::kList,
                     {},
                     true,
                     "flash",
                     60,
                     8,
                     {}},
        AcceptedCase{"check",
                     "check --printer A a.icc b.icc",
                     CliOptions::kCheck,
                     {"A"},
                     false,
                     "",
                     60,
                     4,
                     {"a.icc", "b.icc"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a command line: a refused row is checked for failure and some message, not for which
// message.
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
    // The exit status is not checked here, only the false return and a non-empty error.
    EXPECT_FALSE(ParseCommandLine(Words(GetParam().line), options, error));
    EXPECT_FALSE(error.isEmpty());
}

// download, delete and check need a printer choice and a file, and delete needs a name. timeout
// and jobs must be positive, jobs whole. A value option may not come twice, even in its two forms,
// and a flag takes no =value. --location memory is refused for delete and list. Only connection
// options such as -h may stand before the command.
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
                      RefusedCase{"unknown_option", "download --all --quick a.icc"},
                      RefusedCase{"zero_timeout_equals", "download --all --timeout=0 a.icc"},
                      RefusedCase{"timeout_twice", "download --all --timeout 1 --timeout=2 a.icc"},
                      RefusedCase{"value_on_a_flag", "download --all --force=yes a.icc"},
                      RefusedCase{"unknown_short_option", "download --all -x a.icc"},
                      RefusedCase{"server_missing", "printers -h"},
                      RefusedCase{"user_missing", "download --all a.icc -U"},
                      RefusedCase{"quiet_with_value", "printers --quiet=yes"},
                      RefusedCase{"unknown_verify", "download --all --verify crc a.icc"},
                      RefusedCase{"verify_twice", "delete --all --verify none --verify size x"},
                      RefusedCase{"verify_on_check", "check --all --verify bytes a.icc"},
                      RefusedCase{"list_with_argument", "list --all a.icc"},
                      RefusedCase{"list_without_printer", "list --json"},
                      RefusedCase{"check_without_file", "check --all"},
                      RefusedCase{"list_in_memory", "list --all --location memory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The options that reach the CUPS connection, and --quiet, wherever they stand and in each
// form lp takes them.
struct ConnectionCase {
    // Arguments are given word by word rather than through Words.
    const char* name;
    std::vector<std::string> args;
    QString server;
    QString user;
    bool encryption;
    bool quiet;
};
void PrintTo(const ConnectionCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectionTest : public ::testing::TestWithParam<ConnectionCase> {};

// Every row runs the printers command, so only the connection fields and quiet vary.
TEST_P(ConnectionTest, ReadsAs) {
    const ConnectionCase& c = GetParam();
    CliOptions options;
    QString error;
    ASSERT_TRUE(ParseCommandLine(c.args, options, error)) << error.toStdString();
    EXPECT_EQ(options.command, CliOptions::kPrinters);
    EXPECT_EQ(options.server, c.server);
    EXPECT_EQ(options.user, c.user);
    EXPECT_EQ(options.requireEncryption, c.encryption);
    EXPECT_EQ(options.quiet, c.quiet);
}

// compacted reads -EUbob as -E followed by -U with the attached value bob. user_not_ascii expects
// the UTF-8 bytes of the user name decoded into the QString.
INSTANTIATE_TEST_SUITE_P(
    Cli, ConnectionTest,
    ::testing::Values(
        ConnectionCase{"defaults", {"printers"}, "", "", false, false},
        ConnectionCase{
            "server_apart", {"-h", "host:631", "printers"}, "host:631", "", false, false},
        ConnectionCase{"server_attached", {"-hhost:631", "printers"}, "host:631", "", false, false},
        ConnectionCase{"socket_attached",
                       {"-h/run/cups/cups.sock", "printers"},
                       "/run/cups/cups.sock",
                       "",
                       false,
                       false},
        ConnectionCase{
            "after_the_command", {"printers", "-h", "srv", "-E"}, "srv", "", true, false},
        ConnectionCase{
            "encryption_and_user", {"-E", "-U", "bob", "printers"}, "", "bob", true, false},
        ConnectionCase{"user_attached", {"-Ubob", "printers", "--quiet"}, "", "bob", false, true},
        ConnectionCase{"compacted", {"-EUbob", "--quiet", "printers"}, "", "bob", true, true},
        ConnectionCase{
            "user_not_ascii", {"-U", "jos\xc3\xa9", "printers"}, "", "josé", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliOptions, FileNamesKeepTheirBytes) {
    // A file name need not be UTF-8: it is opened and stored as it is spelt.
    CliOptions options;
    QString error;
    // Byte 0xE9 alone is not valid UTF-8, and a tab is not a space. Operands are compared as
    // QByteArray, so both names must come back byte for byte.
    ASSERT_TRUE(
        ParseCommandLine({"download", "--all", "caf\xe9.icc", "tab\there.icc"}, options, error))
        << error.toStdString();
    EXPECT_EQ(options.operands, (QByteArrayList{"caf\xe9.icc", "tab\there.icc"}));
}

// Each command's --help gives its own usage; --help before the command gives all of it.
TEST(CliUsage, HelpAfterACommandIsThatCommands) {
    // helpFor says whose usage to print. It is kNone when --help comes before any command, even
    // when one follows; otherwise it is the command before --help. Options in between, such as -h
    // srv, do not change it.
    const struct {
        std::vector<std::string> args;
        CliOptions::Command helpFor;
    } cases[] = {{{"--help"}, CliOptions::kNone},
                 {{"--help", "download"}, CliOptions::kNone},
                 {{"download", "--help"}, CliOptions::kDownload},
                 {{"-h", "srv", "delete", "--all", "--help"}, CliOptions::kDelete},
                 {{"info", "--help", "a.icc"}, CliOptions::kInfo},
                 {{"printers", "--help"}, CliOptions::kPrinters}};
    for (const auto& c : cases) {
        CliOptions options;
        QString error;
        ASSERT_TRUE(ParseCommandLine(c.args, options, error)) << error.toStdString();
        EXPECT_EQ(options.command, CliOptions::kHelp) << c.args.front();
        EXPECT_EQ(options.helpFor, c.helpFor) << c.args.front();
    }
    // The download usage must name its own options and the connection options. Its search text for
    // delete carries two leading spaces, so only delete set off by them counts against it.
    const QString download = UsageText(CliOptions::kDownload);
    for (const char* word : {"download (--printer", "--as NAME", "--timeout", "--force",
                             "-h SERVER", "-E", "-U USER", "--quiet"})
        EXPECT_TRUE(download.contains(QLatin1String(word))) << word;
    EXPECT_FALSE(download.contains(QLatin1String("  delete ")));
    const QString info = UsageText(CliOptions::kInfo);
    // info takes no printer, location or timeout options, so its usage names none of them, nor
    // download.
    EXPECT_TRUE(info.contains(QLatin1String("info [--json] FILE...")));
    for (const char* word : {"--printer", "--as", "--timeout", "--location", "download"})
        EXPECT_FALSE(info.contains(QLatin1String(word))) << word;
}

// Size verification is the default for both download and delete; the delete row also shows the
// --verify=none equals form.
TEST(CliOptions, VerifyIsSizeUnlessToldOtherwise) {
    const struct {
        const char* line;
        VerifyMode mode;
    } cases[] = {{"download --all a.icc", VerifyMode::kSize},
                 {"download --all --verify bytes a.icc", VerifyMode::kBytes},
                 {"delete --all --verify=none x.icc", VerifyMode::kNone},
                 {"delete --all x.icc", VerifyMode::kSize}};
    for (const auto& c : cases) {
        CliOptions options;
        QString error;
        ASSERT_TRUE(ParseCommandLine(Words(c.line), options, error)) << error.toStdString();
        EXPECT_EQ(options.verify, c.mode) << c.line;
    }
}

// The usage given with no command must contain each command and option listed, the connection
// options with their value names included.
TEST(CliUsage, NamesEveryCommandAndOption) {
    const QString usage = UsageText();
    for (const char* word :
         {"printers",  "download",      "delete",           "info",    "list",
          "check",     "--verify MODE", "-h SERVER[:PORT]", "-E",      "-U USER",
          "--printer", "--all",         "--location",       "--as",    "--timeout",
          "--jobs",    "--force",       "--json",           "--quiet", "--help",
          "--version"}) {
        EXPECT_TRUE(usage.contains(QLatin1String(word))) << word;
    }
}

}  // namespace
}  // namespace orv::cli
