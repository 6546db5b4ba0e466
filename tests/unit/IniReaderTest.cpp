/*
 * Checks ReadIniString and IniFile against settings text written to a temporary file, comparing
 * both the returned flag and the output string for each case. A table of INI texts covers
 * case-insensitive sections and keys, trimming, quotes, defaults, truncation to the buffer size,
 * duplicates, comments and binary junk. Paths that are not regular files, or files over
 * IniFile::kMaxSize, must read as missing. A final test reads the file once into an IniFile and
 * answers many keys from that single reading. Each test gets its own QTemporaryDir, so cases never
 * see each other's files.
 */
#include "platform/IniReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

namespace orv {
namespace {

// Bytes of a literal that may hold NULs, without the terminator.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
    // The length constructor keeps embedded NULs that a plain C-string constructor would stop at,
    // and N - 1 drops the terminator: Bytes("a\0b") has N = 4 and gives 3 bytes.
    return std::string(literal, N - 1);
}

struct IniCase {
    const char* label;
    std::string content;
    const char* section;
    const char* key;
    const char* defaultValue;  // null: no default
    // Acts like a C buffer size: at most bufferSize - 1 characters come back, so 5 turns
    // "ABCDEFGHIJ" into "ABCD" and 1 leaves nothing.
    std::size_t bufferSize;
    bool result;
    std::string value;
};

// Shared text holding one padded value (Printer1 under LOCATION), one empty value (Printer2) and
// one of blanks and tabs only (Printer3).
const std::string kPrinters =
    "[Printer]\n"
    "PrinterNum=2\n"
    "Printer1=Alpha 1000\n"
    "[LOCATION]\n"
    "Printer1= \t D,F,M \t\n"
    "Printer2=\n"
    "Printer3=   \t \n";

// The expected flag is not just "non-empty result". An empty or blank value without a default is
// false, and a default does not replace an empty value that is present. Quoted blanks are true yet
// read as "". The first of duplicate keys or same-named sections wins, and a later same-named
// section is ignored even for keys the first lacks. Truncation happens before the final trim:
// buffer 5 keeps "AB  " of the quoted "AB   CD", which trims to "AB".
const IniCase kCases[] = {
    {"Plain", kPrinters, "Printer", "Printer1", nullptr, 256, true, "Alpha 1000"},
    {"SectionAndKeyIgnoreCase", kPrinters, "pRINTER", "printer1", nullptr, 256, true, "Alpha 1000"},
    {"LowerCaseSectionInFile", "[location]\nPRINTER1=M\n", "LOCATION", "Printer1", nullptr, 64,
     true, "M"},
    {"BlanksAndTabsAroundValue", kPrinters, "LOCATION", "Printer1", nullptr, 64, true, "D,F,M"},
    {"BlanksAroundKeyAndSection", " [ LOCATION ] \n\t Printer1 \t= M\n", "LOCATION", "Printer1",
     nullptr, 64, true, "M"},
    {"BlanksOnlyValueReadsAsEmpty", kPrinters, "LOCATION", "Printer3", nullptr, 64, false, ""},
    {"QuotedBlanksReadEmptyButTrue", "[L]\nK=\" \t \"\n", "L", "K", nullptr, 64, true, ""},
    {"EmptyValueWithoutDefaultIsFalse", kPrinters, "LOCATION", "Printer2", nullptr, 64, false, ""},
    {"EmptyValueWithDefaultIsEmptyNotDefault", kPrinters, "LOCATION", "Printer2", "D,F,M", 64, true,
     ""},
    {"MissingKeyWithoutDefault", kPrinters, "Printer", "Printer9", nullptr, 256, false, ""},
    {"MissingKeyGivesDefault", kPrinters, "LOCATION", "Printer9", "D,F,M", 64, true, "D,F,M"},
    {"MissingSectionGivesDefault", kPrinters, "VersionInfo", "VersionNo", "Orvanta  v0.0.0", 256,
     true, "Orvanta  v0.0.0"},
    {"DefaultTrimmedBothEnds", kPrinters, "VersionInfo", "Company", " \tVELMORA  ", 256, true,
     "VELMORA"},
    {"EmptyDefault", kPrinters, "VersionInfo", "Company", "", 256, true, ""},
    {"DoubleQuotesRemoved", "[V]\nK=\"Orvanta  v1.0.0\"\n", "V", "K", nullptr, 256, true,
     "Orvanta  v1.0.0"},
    {"SingleQuotesRemoved", "[V]\nK='a b'\n", "V", "K", nullptr, 256, true, "a b"},
    {"BlanksInsideQuotesTrimmed", "[L]\nK=\" M \"\n", "L", "K", nullptr, 64, true, "M"},
    {"OnlyOnePairOfQuotes", "[V]\nK=\"'x'\"\n", "V", "K", nullptr, 256, true, "'x'"},
    {"MismatchedQuotesKept", "[V]\nK=\"x'\n", "V", "K", nullptr, 256, true, "\"x'"},
    {"LoneQuoteKept", "[V]\nK=\"\n", "V", "K", nullptr, 256, true, "\""},
    {"EmptyQuotesWithoutDefaultIsFalse", "[V]\nK=\"\"\n", "V", "K", nullptr, 256, false, ""},
    {"TruncatedToBufferSizeLessOne", "[V]\nK=ABCDEFGHIJ\n", "V", "K", nullptr, 5, true, "ABCD"},
    {"DefaultTruncatedToo", "", "V", "K", "ABCDEFGHIJ", 4, true, "ABC"},
    {"BufferOfOneReadsNothing", "[V]\nK=ABC\n", "V", "K", nullptr, 1, false, ""},
    {"TruncationBeforeTrimming", "[V]\nK=\"AB   CD\"\n", "V", "K", nullptr, 5, true, "AB"},
    {"DuplicateKeyFirstWins", "[P]\nK=first\nk=second\n", "P", "K", nullptr, 256, true, "first"},
    {"DuplicateSectionFirstWins", "[P]\nK=first\n[p]\nK=second\n", "P", "K", nullptr, 256, true,
     "first"},
    {"KeyOnlyInSecondDuplicateSectionIsMissing", "[P]\nA=1\n[P]\nK=second\n", "P", "K", "dflt", 256,
     true, "dflt"},
    {"KeyOfOtherSectionNotSeen", "[A]\nK=a\n[B]\nX=b\n", "B", "K", nullptr, 256, false, ""},
    {"CommentLinesSkipped", "[P]\n;K=commented\n  ; K=indented comment\nK=real\n", "P", "K",
     nullptr, 256, true, "real"},
    {"CommentedSectionSkipped", ";[P]\nK=outside\n[P]\nK=inside\n", "P", "K", nullptr, 256, true,
     "inside"},
    {"SemicolonInsideValueKept", "[P]\nK=a;b\n", "P", "K", nullptr, 256, true, "a;b"},
    {"EqualsInsideValueKept", "[P]\nK=a=b\n", "P", "K", nullptr, 256, true, "a=b"},
    {"CrLfLineEnds", "[Printer]\r\nPrinterNum=2\r\nPrinter1=Alpha 1000\r\n", "Printer",
     "PrinterNum", nullptr, 256, true, "2"},
    {"CrLfAfterQuotes", "[V]\r\nK=\"x\"\r\n", "V", "K", nullptr, 256, true, "x"},
    {"Utf8ByteOrderMark", "\xEF\xBB\xBF[Printer]\nPrinterNum=2\n", "Printer", "PrinterNum", nullptr,
     256, true, "2"},
    {"LastLineWithoutNewline", "[P]\nK=end", "P", "K", nullptr, 256, true, "end"},
    {"LineWithoutEqualsIgnored", "[P]\nK\nK=v\n", "P", "K", nullptr, 256, true, "v"},
    {"UnclosedSectionHeaderIgnored", "[P]\n[Q\nK=v\n", "P", "K", nullptr, 256, true, "v"},
    {"NulByteEndsValue", Bytes("[P]\nK=ab\0cd\n"), "P", "K", nullptr, 256, true, "ab"},
    {"HighBytesKept", "[V]\nCopyright=2024-2026 \xC3\xB1\n", "V", "Copyright", nullptr, 256, true,
     "2024-2026 \xC3\xB1"},
    {"OverlongValueCut", "[P]\nK=" + std::string(100000, 'x') + "\nL=after\n", "P", "K", nullptr,
     256, true, std::string(255, 'x')},
    {"KeyAfterOverlongLine", "[P]\nK=" + std::string(100000, 'x') + "\nL=after\n", "P", "L",
     nullptr, 256, true, "after"},
    {"BinaryJunkAround", Bytes("\x01\x02\xff\xfe\0[junk\n\x7f=\x80\n[P]\nK=v\n\0\0\xff\n"), "P",
     "K", nullptr, 256, true, "v"},
};

// gtest prints a failing parameter through this overload, and printing only the label keeps
// 100000-byte values and binary content out of the log.
void PrintTo(const IniCase& c, std::ostream* os) {
    *os << c.label;
}

// Each parameterised instance gets its own fixture, so dir_ and the file in it are removed when
// that one case ends.
class IniReaderTest : public ::testing::TestWithParam<IniCase> {
protected:
    std::string Write(const std::string& content) {
        const std::string path = dir_.filePath("orvanta.ini").toStdString();
        // Binary mode keeps "\r\n" and NUL bytes exactly as given. The temporary stream is flushed
        // and closed at the end of the statement, before the path is returned and read.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    QTemporaryDir dir_;
};

TEST_P(IniReaderTest, Reads) {
    const IniCase& c = GetParam();
    const std::string path = Write(c.content);
    // A non-empty start value shows that out is overwritten on every path, including the false
    // ones that expect "".
    std::string out = "left over";
    EXPECT_EQ(ReadIniString(out, c.bufferSize, c.section, c.key, c.defaultValue, path), c.result);
    EXPECT_EQ(out, c.value);
}

// The label becomes the test name, such as Cases/IniReaderTest.Reads/Plain, so labels must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, IniReaderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(IniReaderFileTest, MissingFileGivesDefaults) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("absent.ini").toStdString();
    std::string out = "left over";
    // A file that does not exist acts like an empty one: no default gives false and "", and a
    // default gives true.
    EXPECT_FALSE(ReadIniString(out, 256, "Printer", "PrinterNum", nullptr, path));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(ReadIniString(out, 64, "LOCATION", "Printer1", "D,F,M", path));
    EXPECT_EQ(out, "D,F,M");
}

TEST(IniReaderFileTest, NoPathIsFalseEvenWithDefault) {
    std::string out = "left over";
    // An empty path is the one input where a default does not turn the result true, yet out is
    // still cleared.
    EXPECT_FALSE(ReadIniString(out, 64, "LOCATION", "Printer1", "D,F,M", ""));
    EXPECT_EQ(out, "");
}

TEST(IniReaderFileTest, DirectoryInsteadOfFileGivesDefaults) {
    QTemporaryDir dir;
    std::string out;
    // A directory path counts as a missing file, so the default comes back.
    EXPECT_TRUE(ReadIniString(out, 64, "LOCATION", "Printer1", "D,F,M", dir.path().toStdString()));
    EXPECT_EQ(out, "D,F,M");
}

// Settings "files" that are not regular files, or too large, read as missing: every key gives
// its default at once. Before, a named pipe hung start-up for ever and a link to /dev/zero
// grew the program to 2 GB and ended it with std::bad_alloc.
struct HostileSettingsCase {
    const char* label;
    std::function<std::string(const QString& dir)> make;  // returns the settings path
    // True expects the default "D,F,M" from ReadIniString and a null IniFile::Find; false expects
    // the written "M" and a found entry.
    bool readsAsMissing;
};

const HostileSettingsCase kHostileSettings[] = {
    {"NamedPipeWithoutWriter",
     [](const QString& dir) {
         const std::string path = (dir + "/orvanta.ini").toStdString();
         // No process ever opens the write end, so a reader that opened this blocking would wait;
         // the case expects the default at once instead.
         mkfifo(path.c_str(), 0600);
         return path;
     },
     true},
    {"LinkToDevZero",
     [](const QString& dir) {
         const std::string path = (dir + "/orvanta.ini").toStdString();
         // EXPECT_EQ inside the lambda records a failure but still returns the path, so the
         // reading step runs anyway.
         EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0);
         return path;
     },
     true},
    {"CharacterDevice", [](const QString&) { return std::string("/dev/zero"); }, true},
    {"OneByteOverTheLimit",
     [](const QString& dir) {
         const std::string path = (dir + "/orvanta.ini").toStdString();
         std::string text = "[LOCATION]\nPrinter1=M\n";
         // The padding semicolons start a comment line after the key, so the size alone separates
         // this case from ExactlyAtTheLimit. One byte past kMaxSize makes the whole file read as
         // missing.
         text.resize(IniFile::kMaxSize + 1, ';');
         std::ofstream(path, std::ios::binary) << text;
         return path;
     },
     true},
    {"ExactlyAtTheLimit",
     [](const QString& dir) {
         const std::string path = (dir + "/orvanta.ini").toStdString();
         std::string text = "[LOCATION]\nPrinter1=M\n";
         // A file of exactly kMaxSize bytes is still read, so the limit is inclusive.
         text.resize(IniFile::kMaxSize, ';');
         std::ofstream(path, std::ios::binary) << text;
         return path;
     },
     false},
    {"LinkToARegularFile",
     [](const QString& dir) {
         const std::string target = (dir + "/real.ini").toStdString();
         std::ofstream(target) << "[LOCATION]\nPrinter1=M\n";
         const std::string path = (dir + "/orvanta.ini").toStdString();
         // A link is refused only by where it leads: one to a regular file is followed and reads
         // "M".
         EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
         return path;
     },
     false},
};

void PrintTo(const HostileSettingsCase& c, std::ostream* os) {
    *os << c.label;
}

class HostileSettingsTest : public ::testing::TestWithParam<HostileSettingsCase> {};

TEST_P(HostileSettingsTest, ReadsAsMissingOrAsWritten) {
    QTemporaryDir dir;
    // dir lives until the test ends, so the pipe, link or file that make creates stays in place
    // for both readings.
    const std::string path = GetParam().make(dir.path());
    std::string out;
    EXPECT_TRUE(ReadIniString(out, 64, "LOCATION", "Printer1", "D,F,M", path));
    EXPECT_EQ(out, GetParam().readsAsMissing ? "D,F,M" : "M");
    const IniFile settings(path);
    // IniFile gives the same verdict as ReadIniString, with Find returning nullptr for every key
    // of a file read as missing.
    EXPECT_EQ(settings.Find("LOCATION", "Printer1") == nullptr, GetParam().readsAsMissing);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileSettingsTest, ::testing::ValuesIn(kHostileSettings),
                         [](const auto& info) { return std::string(info.param.label); });

// One reading of the file answers every key with the same rules as reading it per key.
TEST(IniFileTest, OneReadingAnswersEveryKeyLikeSeparateReadings) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("orvanta.ini").toStdString();
    std::string text = "[Printer]\nPrinterNum=10000\n";
    for (int i = 1; i <= 10000; ++i)
        text += "Printer" + std::to_string(i) + "=Alpha " + std::to_string(i) + ",PS\n";
    // The later "[printer]" matches the first section case-insensitively and is ignored, so
    // Printer1 stays "Alpha 1: PS". The LOCATION key tests blanks around the key, the equals sign
    // and a quoted value.
    text += "[printer]\nPrinter1=shadowed\n[LOCATION]\nprinter10000 = \"D\" \n";
    std::ofstream(path, std::ios::binary) << text;

    const IniFile settings(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "";  // read once: no change seen
    std::string value;
    // The first, second and last two of 10000 keys show that every entry of a long section is
    // found.
    for (int i : {1, 2, 9999, 10000}) {
        ASSERT_TRUE(
            ReadIniString(value, 256, "PRINTER", "Printer" + std::to_string(i), nullptr, settings));
        EXPECT_EQ(value, "Alpha " + std::to_string(i) + ",PS");
    }
    EXPECT_FALSE(ReadIniString(value, 256, "Printer", "Printer10001", nullptr, settings));
    EXPECT_TRUE(ReadIniString(value, 64, "Location", "Printer10000", "D,F,M", settings));
    EXPECT_EQ(value, "D");
    // Printer1 exists only under Printer, so under Location it is missing and the default comes
    // back.
    EXPECT_TRUE(ReadIniString(value, 64, "Location", "Printer1", "D,F,M", settings));
    EXPECT_EQ(value, "D,F,M");
    EXPECT_FALSE(ReadIniString(value, 64, "Location", "Printer1", "D,F,M", IniFile()))
        << "no settings path is false even with a default";
}

}  // namespace
}  // namespace orv
