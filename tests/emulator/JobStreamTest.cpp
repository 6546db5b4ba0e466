// The emulator's stream handling without sockets or Ghostscript.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "emulator/JobStream.h"
#include "emulator/PsNames.h"

namespace orv::emu {
namespace {

// The record shows order as well as content: PJL lines in [pjl ...], a PostScript segment between
// [ps] and [end], and data bytes as they are.
struct Recorder : JobSink {
    std::string events;
    void pjlLine(std::string_view line) override { events += "[pjl " + std::string(line) + "]"; }
    void beginPostScript() override { events += "[ps]"; }
    void postScript(std::string_view bytes) override { events += bytes; }
    void endPostScript() override { events += "[end]"; }
};

// Adjacent data pieces are joined, so any split of the input gives the same record.
std::string run(const std::vector<std::string_view>& pieces) {
    Recorder r;
    JobStream stream(r);
    for (std::string_view p : pieces)
        stream.feed(p);
    stream.finish();
    return r.events;
}

// "\x1b%-1FF" begins like the exit sequence but does not match it, so it must pass through as
// data. The final exit sequence, with nothing after it, records nothing.
const std::string kJob =
    "\x1b%-12345X@PJL\r\n@PJL SET JOBNAME = \"x\"\r\n@PJL ENTER LANGUAGE = POSTSCRIPT\r\n"
    "(%disk0%a) df\n00\x1b%-1FF>\r\n\x1b%-12345X@PJL EOJ\n\x1b%-12345X";
// PJL lines lose their CR LF, but the PostScript data keeps its trailing "\r\n".
const std::string kRecord =
    "[pjl @PJL][pjl @PJL SET JOBNAME = \"x\"][pjl @PJL ENTER LANGUAGE = POSTSCRIPT][ps]"
    "(%disk0%a) df\n00\x1b%-1FF>\r\n[end][pjl @PJL EOJ]";

TEST(JobStream, SplitsAtUniversalExitWhereverTheReadsBreak) {
    EXPECT_EQ(run({kJob}), kRecord);
    // The test tries every two-way split, including an empty first or last piece, then feeds the
    // job one byte at a time.
    for (std::size_t a = 0; a <= kJob.size(); ++a) {
        std::string_view job = kJob;
        ASSERT_EQ(run({job.substr(0, a), job.substr(a)}), kRecord) << "split at " << a;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < kJob.size(); ++i)
        bytes.push_back(std::string_view(kJob).substr(i, 1));
    EXPECT_EQ(run(bytes), kRecord);
}

TEST(JobStream, FollowsThePjlLanguageSwitch) {
    struct Case {
        std::string in, out;
    } cases[] = {
        // Past the @PJL prefix PJL ignores case and the blanks around "="; a segment
        // also ends at the end of the data.
        {"@PJL enter  language=postscript\nA", "[pjl @PJL enter  language=postscript][ps]A[end]"},
        // Another language, or data that is not PJL, is skipped up to the next exit.
        {"@PJL ENTER LANGUAGE = PCL\r\nxx\x1b%-12345X@PJL\n",
         "[pjl @PJL ENTER LANGUAGE = PCL][pjl @PJL]"},
        {"%!PS\n(a) print\n@PJL\n\x1b%-12345X@PJL X\n", "[pjl @PJL X]"},
        {"\r\n@PJL\n\x1b%-12345", "[pjl @PJL]"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run({c.in}), c.out) << c.in;
    // An endless line keeps its first kMaxLine bytes.
    std::string longLine = "@PJL COMMENT " + std::string(100000, 'x') + "\n";
    // The record is only the truncated line: "[pjl " and "]" wrapped around kMaxLine bytes, with
    // no [ps].
    EXPECT_EQ(run({longLine}).size(), std::string("[pjl ]").size() + JobStream::kMaxLine);
}

TEST(PsStringScanner, DecodesStringLiterals) {
    std::vector<std::string> found;
    PsStringScanner scanner([&](std::string_view s) { found.emplace_back(s); });
    // The comment's literal, the name /n, the hex string <41> and the string one byte over
    // kMaxString are not reported. Octal escapes, backslash-newline joins, CR LF becoming LF and
    // unknown escapes such as \q losing the backslash are all decoded.
    std::string program =
        "% (comment) is skipped\n(%disk0%a\\(b\\)\\\\c) df (x(nested)y) (\\101\\0612\\n\\q)"
        "(line\\\ncontinued) (cr\r\nlf) /n <41> (" +
        std::string(PsStringScanner::kMaxString + 1, 'z') + ") (last)";
    for (char c : program)
        scanner.feed(std::string_view(&c, 1));
    std::vector<std::string> expected = {"%disk0%a(b)\\c", "x(nested)y", "A12\nq",
                                         "linecontinued",  "cr\nlf",     "last"};
    EXPECT_EQ(found, expected);
}

class ParentFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own sandbox in which only the disk0 device exists.
        char pattern[] = "/tmp/orv-emu-unit-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        sandbox_ = pattern;
        root_ = sandbox_ + "/printer";
        std::filesystem::create_directories(root_ + "/disk0");
    }
    void TearDown() override { std::filesystem::remove_all(sandbox_); }
    bool isDir(const std::string& p) { return std::filesystem::is_directory(root_ + "/" + p); }

    std::string sandbox_, root_;
    std::vector<std::string> devices_ = {"disk0", "disk2"};
};

TEST_F(ParentFolders, MakesFoldersOnlyInsideAnExistingDevice) {
    // The result counts folders created: 0 when they already exist, the device folder is missing
    // or the name is not on a device. The result is -1 when the name climbs out of the device or
    // holds a NUL.
    EXPECT_EQ(makeParentFolders(root_, devices_, "%disk0%Profiles/x.icc"), 1);
    EXPECT_EQ(makeParentFolders(root_, devices_, "%disk0%Profiles/x.icc"), 0);
    // Empty and "." parts are skipped, so only a, b and c are made.
    EXPECT_EQ(makeParentFolders(root_, devices_, "%disk0%a//b/./c/f"), 3);
    EXPECT_TRUE(isDir("disk0/Profiles"));
    EXPECT_TRUE(isDir("disk0/a/b/c"));
    // disk2 is listed but has no folder: a printer without that device.
    EXPECT_EQ(makeParentFolders(root_, devices_, "%disk2%Profiles/x.icc"), 0);
    EXPECT_EQ(makeParentFolders(root_, {"disk0"}, "%disk1%Profiles/x.icc"), 0);
    EXPECT_FALSE(isDir("disk2"));

    EXPECT_EQ(makeParentFolders(root_, devices_, "%disk0%../../escaped/x"), -1);
    EXPECT_EQ(makeParentFolders(root_, devices_, "%disk0%a/../../escaped/x"), -1);
    // The explicit length 11 keeps the embedded NUL in the name.
    EXPECT_EQ(makeParentFolders(root_, devices_, std::string("%disk0%n\0/x", 11)), -1);
    EXPECT_EQ(makeParentFolders(root_, devices_, "/tmp/orv-emu-escaped/x"), 0);
    EXPECT_FALSE(std::filesystem::exists(sandbox_ + "/escaped"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/orv-emu-escaped"));

    // A link planted in the device is not followed out of it.
    std::filesystem::create_directory_symlink(sandbox_, root_ + "/disk0/link");
    // The result is not checked; only the absence of a folder outside the printer matters.
    makeParentFolders(root_, devices_, "%disk0%link/escaped/x");
    EXPECT_FALSE(std::filesystem::exists(sandbox_ + "/escaped"));
}

}  // namespace
}  // namespace orv::emu
