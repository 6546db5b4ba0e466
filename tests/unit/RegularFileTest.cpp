// What RegularFile::Unchanged sees of a file between its open and the end of its reading.
#include "platform/RegularFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <string>

#include "support/FileTimes.h"

namespace orv {
namespace {

struct ChangeCase {
    const char* label;
    std::function<void(const std::string& path, RegularFile& file)> act;
    bool unchanged;
};

const std::string kBytes(5000, 'a');

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void ReadToTheEnd(RegularFile& file) {
    char buffer[1024];
    while (file.Read(buffer, sizeof buffer) > 0) {
    }
}

const ChangeCase kCases[] = {
    {"Untouched", [](const std::string&, RegularFile&) {}, true},
    {"ReadToTheEnd", [](const std::string&, RegularFile& f) { ReadToTheEnd(f); }, true},
    {"Grown", [](const std::string& path, RegularFile&) { Write(path, kBytes + "more"); }, false},
    {"Shrunk",
     [](const std::string& path, RegularFile&) { ASSERT_EQ(truncate(path.c_str(), 10), 0); },
     false},
    // The same number of bytes, and the modification time set back (`touch -d`): before,
    // size and modification time were all that was compared, and this went unseen.
    {"RewrittenWithItsTimesSetBack",
     [](const std::string& path, RegularFile& f) {
         ReadToTheEnd(f);
         ASSERT_TRUE(test::RewriteKeepingTimes(path, std::string(kBytes.size(), 'b')));
     },
     false},
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.label;
}

class RegularFileChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(RegularFileChangeTest, UnchangedSeesEveryChangeOfTheFile) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("p.icc").toStdString();
    Write(path, kBytes);
    // A change below must not fall into the clock tick of the file's writing.
    ASSERT_TRUE(test::WaitPastChangeTime(path));
    RegularFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.size(), static_cast<off_t>(kBytes.size()));
    GetParam().act(path, file);
    EXPECT_EQ(file.Unchanged(), GetParam().unchanged);
}

INSTANTIATE_TEST_SUITE_P(Changes, RegularFileChangeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace orv
