/*
 * Compares the PJL and PostScript job texts built by the JobText functions with golden strings
 * written out in full, byte for byte. Per Location (Disk, Flash, Memory), parameterised cases
 * check the call line, the registration text and the deletion text. A whole transfer job is the
 * header, the call line, the hex of the file and the trailer, in that order. The trailer's ">"
 * ends the ASCIIHexDecode data that the header's df procedure reads. Further tests pin the hex
 * encoder at chunk boundaries and the escaping of file names placed in PostScript strings.
 */
#include "core/JobText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace orv {
namespace {

// Golden texts written out in full, independently of the formats in JobText.cpp.
const std::string kUel = "\x1b%-12345X";

// Defines df, which takes a file name, opens it for writing and copies hex-decoded data from the
// current file in 512-byte pieces until the data ends.
const std::string kGoldenTransferHeader =
    kUel +
    "@PJL\r\n@PJL SET JOBNAME = \"Download File\"\r\n@PJL SET USERNAME = \"Orvanta\"\r\n"
    "@PJL ENTER LANGUAGE = POSTSCRIPT\r\n/df {\n  /destf exch (w) file def\n"
    "  /buf 512 string def\n  currentfile /ASCIIHexDecode filter\n  {\n    dup\n"
    "    buf readstring {\n      destf exch writestring\n    } {\n"
    "      dup length 0 gt {destf exch writestring} {pop} ifelse\n      destf closefile\n"
    "      exit\n    } ifelse\n  } loop\n} bind def\n";

// Unlike the transfer and delete headers, this one sets no job name or user name.
const std::string kGoldenRegistrationHeader = kUel + "@PJL\r\n@PJL ENTER LANGUAGE = POSTSCRIPT\r\n";

const std::string kGoldenDeleteHeader =
    kUel +
    "@PJL\r\n@PJL SET JOBNAME = \"Delete Profile\"\r\n@PJL SET USERNAME = \"Orvanta\"\r\n"
    "@PJL ENTER LANGUAGE = POSTSCRIPT\r\n";

TEST(JobTextTest, StringTableTextsAreByteExact) {
    EXPECT_EQ(TransferHeader(), kGoldenTransferHeader);
    EXPECT_EQ(RegistrationHeader(), kGoldenRegistrationHeader);
    EXPECT_EQ(DeleteHeader(), kGoldenDeleteHeader);
    // ">" closes the hex data and is followed by CRLF; EOJ then sits between two kUel sequences.
    EXPECT_EQ(TransferTrailer(), ">\r\n" + kUel + "@PJL EOJ\n" + kUel);
    // The texts are sent by their length: no terminator may sneak in.
    EXPECT_EQ(TransferHeader().find('\0'), std::string_view::npos);
}

struct LocationCase {
    const char* label;
    Location location;
    std::string callLine;
    std::string registration;
    std::string deletion;
};

// Disk stores under Downloaded_Profiles on disk0, while Flash and Memory store under Profiles on
// disk0. Flash registration tries disk2 first and falls back to disk0 only if that is stopped.
// Every deletion text starts with the delete header and ends with EOJ between two kUel.
std::vector<LocationCase> SRgbCases() {
    // A parenthesised PostScript string, so the file name inside it must be escaped.
    const std::string diskPath = "(%disk0%Downloaded_Profiles/sRGB.icc)";
    return {
        {"Disk", Location::Disk, diskPath + " df\n",
         "{\n    //statusdict /cms_registerprofile known {\n    " + diskPath +
             " //statusdict /cms_registerprofile get exec}if\n}stopped pop\n" + kUel,
         kGoldenDeleteHeader + "{\n    //statusdict /cms_unregisterprofile known {\n    " +
             diskPath + " //statusdict /cms_unregisterprofile get exec}if\n}stopped pop\n" +
             "{\n    " + diskPath + " deletefile\n}stopped pop" + "\n" + kUel + "@PJL EOJ\n" +
             kUel},
        {"Flash", Location::Flash, "(%disk0%Profiles/sRGB.icc) df\n",
         "{\n    //statusdict /cms_registerprofile known\n    {\n"
         "        (%disk2%Profiles/sRGB.icc) //statusdict /cms_registerprofile get exec\n"
         "    }if\n}stopped\n{\n    {\n        //statusdict /cms_registerprofile known\n"
         "        {\n"
         "            (%disk0%Profiles/sRGB.icc) //statusdict /cms_registerprofile get exec\n"
         "        }if\n    }stopped pop\n}if\n" +
             kUel,
         kGoldenDeleteHeader +
             "{\n    //statusdict /cms_unregisterprofile known\n    {\n"
             "        (%disk2%Profiles/sRGB.icc) //statusdict /cms_unregisterprofile get exec\n"
             "    }if\n}stopped\n{\n    {\n        //statusdict /cms_unregisterprofile known\n"
             "        {\n"
             "            (%disk0%Profiles/sRGB.icc) //statusdict /cms_unregisterprofile get "
             "exec\n"
             "        }if\n    }stopped pop\n}if\n"
             "{\n    (%disk0%Profiles/sRGB.icc) deletefile\n}stopped pop\n" +
             kUel + "@PJL EOJ\n" + kUel},
        // Memory stores like Flash but registers and deletes nothing.
        {"Memory", Location::Memory, "(%disk0%Profiles/sRGB.icc) df\n", "\n" + kUel,
         kGoldenDeleteHeader + "\n" + kUel + "@PJL EOJ\n" + kUel},
    };
}

void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.label;
}

class JobTextLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(JobTextLocationTest, TransferCallLine) {
    EXPECT_EQ(TransferCallLine(GetParam().location, "sRGB.icc"), GetParam().callLine);
}

TEST_P(JobTextLocationTest, RegistrationTextWithClosingLine) {
    EXPECT_EQ(RegistrationText(GetParam().location, "sRGB.icc"), GetParam().registration);
}

TEST_P(JobTextLocationTest, DeleteText) {
    EXPECT_EQ(DeleteText(GetParam().location, "sRGB.icc"), GetParam().deletion);
}

INSTANTIATE_TEST_SUITE_P(Locations, JobTextLocationTest, ::testing::ValuesIn(SRgbCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(JobTextTest, WholeTransferJobForDisk) {
    // 0x00 and 0x0A would break a raw text job, but here they travel as the hex digits "000AFF".
    const std::string file("\x00\x0a\xff", 3);
    const std::string job = std::string(TransferHeader()) +
                            TransferCallLine(Location::Disk, "sRGB.icc") + EncodeHex(file) +
                            std::string(TransferTrailer());
    EXPECT_EQ(job, kGoldenTransferHeader + "(%disk0%Downloaded_Profiles/sRGB.icc) df\n" +
                       "000AFF>\r\n" + kUel + "@PJL EOJ\n" + kUel);
}

TEST(JobTextTest, HexOfSingleBytes) {
    // Digits are upper case and always two per byte, with a leading zero below 0x10.
    EXPECT_EQ(EncodeHex(std::string(1, '\x00')), "00");
    EXPECT_EQ(EncodeHex(std::string(1, '\x0a')), "0A");
    EXPECT_EQ(EncodeHex(std::string(1, '\xff')), "FF");
    EXPECT_EQ(EncodeHex(std::string("\x12\xab\x9c", 3)), "12AB9C");
}

// Every byte value, at every length around the 1024-byte chunk, against a plain reference.
TEST(JobTextTest, HexAgainstReferenceAtChunkLengths) {
    // The lengths bracket the 1024-byte chunk so that an off-by-one at a chunk edge shows up, and
    // 0 checks the empty input.
    for (std::size_t length : {0u, 1u, 7u, 1023u, 1024u, 1025u}) {
        std::string in(length, '\0');
        std::string expected;
        for (std::size_t i = 0; i < length; ++i) {
            // 37 is odd, so each run of 256 consecutive i gives every byte value once. For
            // example, i = 0 gives 11, which encodes as "0B".
            in[i] = static_cast<char>((i * 37 + 11) & 0xFF);
            const unsigned b = static_cast<unsigned char>(in[i]);
            expected += "0123456789ABCDEF"[b >> 4];
            expected += "0123456789ABCDEF"[b & 15];
        }
        EXPECT_EQ(EncodeHex(in), expected) << "length " << length;
    }
}

TEST(JobTextTest, HexIntoCallerBufferWritesExactlyTwiceTheInput) {
    const unsigned char in[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    std::string out(14, '#');
    // The pointer overload writes exactly 10 characters at offset 2 and no terminator, so both
    // pairs of '#' survive.
    EncodeHex(in, 5, out.data() + 2);
    EXPECT_EQ(out, "##DEADBEEF01##");
}

TEST(JobTextTest, EscapePostScriptName) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a)b.icc", "a\\)b.icc"},
        {"a(b.icc", "a\\(b.icc"},
        {"a\\b.icc", "a\\\\b.icc"},
        {"x(y)z.icc", "x\\(y\\)z.icc"},
        // Control bytes go as octal escapes: the interpreter would read a CR as LF, and an
        // ESC%-12345X inside a name would end the job at the printer's PJL layer.
        {"a\rb\x1b%-12345X\x7f.icc", "a\\015b\\033%-12345X\\177.icc"},
        // Nothing else changes: percent, blanks and bytes above 0x7F go as they are.
        {" 100% a\xc3\xb1o.icc ", " 100% a\xc3\xb1o.icc "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapePostScriptName(c.in), c.out) << c.in;
    }
}

TEST(JobTextTest, EveryBuilderEscapesTheName) {
    // "%s" shows the name is never used as a format string, and the parentheses must be escaped in
    // every builder.
    const std::string name = "x(y)z%s.icc";
    const std::string escaped = "x\\(y\\)z%s.icc";
    EXPECT_EQ(TransferCallLine(Location::Flash, name), "(%disk0%Profiles/" + escaped + ") df\n");
    const std::string registration = RegistrationText(Location::Flash, name);
    EXPECT_NE(registration.find("(%disk2%Profiles/" + escaped + ")"), std::string::npos);
    EXPECT_NE(registration.find("(%disk0%Profiles/" + escaped + ")"), std::string::npos);
    const std::string deletion = DeleteText(Location::Disk, name);
    std::size_t count = 0;
    for (auto at = deletion.find(escaped); at != std::string::npos;
         at = deletion.find(escaped, at + 1)) {
        ++count;
    }
    // Disk deletion names the file twice, once to unregister it and once in deletefile, and no
    // unescaped "(y)" may appear.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(deletion.find("(y)"), std::string::npos);
}

}  // namespace
}  // namespace orv
