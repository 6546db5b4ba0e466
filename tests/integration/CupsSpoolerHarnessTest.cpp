#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/CupsHarness.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// A cupsd that runs; one that has ended but is not reaped yet (a zombie) does not count.
bool IsCupsd(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string id, name, state;
    stat >> id >> name >> state;
    return name == "(cupsd)" && state != "Z";
}

// Other suites and the CI scripts read the harness's output and pid file exactly so.
TEST(CupsHarnessScript, StartPrintsTheServerAndStopEndsThatCupsd) {
    char pattern[] = "/tmp/orvanta-harness-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string script = ORVANTA_SOURCE_DIR "/scripts/cups-harness ";

    CommandResult started = RunCommand(script + "start " + ShellQuote(dir));
    ASSERT_EQ(started.exitCode, 0);
    EXPECT_EQ(started.output, "CUPS_SERVER=" + dir + "/cups.sock\n");
    std::string pid;
    std::ifstream(dir + "/cupsd.pid") >> pid;
    EXPECT_TRUE(IsCupsd(pid));

    EXPECT_EQ(RunCommand(script + "stop " + ShellQuote(dir)).exitCode, 0);
    EXPECT_FALSE(IsCupsd(pid));
    EXPECT_TRUE(fs::exists(dir + "/log/error_log"));
    EXPECT_EQ(RunCommand(script + "stop " + ShellQuote(dir)).exitCode, 0);

    if (!::testing::Test::HasFailure())
        fs::remove_all(dir);
}

}  // namespace
}  // namespace orv::test
