// The printer query's texts: the job it sends, the answers it accepts, and the verdicts a
// download or delete check draws from them.
#include "core/QueryAnswer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/JobText.h"
#include "core/PrinterQuery.h"
#include "support/FakeSpooler.h"

namespace orv {
namespace {

const std::string kToken = "0123456789abcdef";
const std::string kLine = "ORVQ " + kToken + " ";

std::string Lines(std::initializer_list<std::string> verbs) {
    std::string text;
    for (const std::string& v : verbs)
        text += kLine + v + "\n";
    return text;
}

std::string Hex(const std::string& bytes) {
    return EncodeHex(bytes);
}

QueryRequest Request(QueryKind kind, std::string name = "", std::int64_t maxBytes = 1000) {
    QueryRequest r;
    r.kind = kind;
    r.location = Location::Disk;
    r.name = std::move(name);
    r.maxBytes = maxBytes;
    return r;
}

struct AnswerCase {
    const char* what;
    QueryKind kind;
    std::string answer;
    QueryAnswer::Status status;
    std::string problemHas = "";
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.what;
}

const std::string kFolder = "%disk0%Downloaded_Profiles/";
const std::string kFileA = "file " + Hex(kFolder + "a.icc") + " 3";

class AnswerTable : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTable, IsReadAsItShould) {
    const AnswerCase& c = GetParam();
    const QueryAnswer answer = ParseQueryAnswer(Request(c.kind, "a.icc", 4), kToken, c.answer);
    EXPECT_EQ(answer.status, c.status) << answer.problem;
    EXPECT_NE(answer.problem.find(c.problemHas), std::string::npos) << answer.problem;
}

INSTANTIATE_TEST_SUITE_P(
    Query, AnswerTable,
    ::testing::Values(
        AnswerCase{"Empty", QueryKind::kList, "", QueryAnswer::Status::kNoAnswer},
        AnswerCase{"OnlyChatter", QueryKind::kSize,
                   "%%[ status: idle ]%%\r\n@PJL USTATUS JOB\r\nError: /undefined\n",
                   QueryAnswer::Status::kNoAnswer},
        AnswerCase{"OtherToken", QueryKind::kList,
                   "ORVQ fedcba9876543210 begin\nORVQ fedcba9876543210 end 0\n",
                   QueryAnswer::Status::kNoAnswer},
        AnswerCase{"EmptyList", QueryKind::kList, Lines({"begin", "end 0"}),
                   QueryAnswer::Status::kAnswered},
        AnswerCase{"CrLfAndChatter", QueryKind::kList,
                   "%%[ hello ]%%\r\n" + kLine + "begin\r\n" + kLine + kFileA + "\r\n" + kLine +
                       "end 1\r\n%%[ bye ]%%",
                   QueryAnswer::Status::kAnswered},
        AnswerCase{"CutShort", QueryKind::kList, Lines({"begin", kFileA}),
                   QueryAnswer::Status::kMalformed, "cut short"},
        AnswerCase{"CutInALine", QueryKind::kList, Lines({"begin"}) + kLine + "file 41",
                   QueryAnswer::Status::kMalformed, "middle of a line"},
        AnswerCase{"NoBegin", QueryKind::kList, Lines({kFileA, "end 1"}),
                   QueryAnswer::Status::kMalformed, "begin"},
        AnswerCase{"WrongCount", QueryKind::kList, Lines({"begin", kFileA, "end 2"}),
                   QueryAnswer::Status::kMalformed, "count"},
        AnswerCase{"LinesAfterEnd", QueryKind::kList, Lines({"begin", "end 0", kFileA}),
                   QueryAnswer::Status::kMalformed, "after the end"},
        AnswerCase{"NameNotHex", QueryKind::kList, Lines({"begin", "file a.icc 3", "end 1"}),
                   QueryAnswer::Status::kMalformed},
        AnswerCase{"OddHex", QueryKind::kList, Lines({"begin", "file 414 3", "end 1"}),
                   QueryAnswer::Status::kMalformed},
        AnswerCase{"SizeNotNumber", QueryKind::kList, Lines({"begin", "file 41 3x", "end 1"}),
                   QueryAnswer::Status::kMalformed},
        AnswerCase{"HugeNumber", QueryKind::kSize,
                   Lines({"begin", "size 99999999999999999999", "end 0"}),
                   QueryAnswer::Status::kMalformed},
        AnswerCase{"NegativeSize", QueryKind::kSize, Lines({"begin", "size -1", "end 0"}),
                   QueryAnswer::Status::kMalformed},
        AnswerCase{"FileLineInASizeAnswer", QueryKind::kSize, Lines({"begin", kFileA, "end 1"}),
                   QueryAnswer::Status::kMalformed, "unexpected"},
        AnswerCase{"TwoSizes", QueryKind::kSize, Lines({"begin", "size 3", "size 4", "end 0"}),
                   QueryAnswer::Status::kMalformed},
        AnswerCase{"SizeSaysNothing", QueryKind::kSize, Lines({"begin", "end 0"}),
                   QueryAnswer::Status::kMalformed, "nothing"},
        AnswerCase{"Missing", QueryKind::kSize, Lines({"begin", "missing", "end 0"}),
                   QueryAnswer::Status::kAnswered},
        AnswerCase{"Bytes", QueryKind::kBytes,
                   Lines({"begin", "size 3", "data 6162", "data 63", "end 2"}),
                   QueryAnswer::Status::kAnswered},
        AnswerCase{"BytesShort", QueryKind::kBytes,
                   Lines({"begin", "size 3", "data 6162", "end 1"}),
                   QueryAnswer::Status::kMalformed, "size"},
        AnswerCase{"BytesLong", QueryKind::kBytes, Lines({"begin", "size 1", "data 6162", "end 1"}),
                   QueryAnswer::Status::kMalformed, "size"},
        AnswerCase{"DataWithoutSize", QueryKind::kBytes, Lines({"begin", "data 61", "end 1"}),
                   QueryAnswer::Status::kMalformed},
        AnswerCase{"TooLargeHonest", QueryKind::kBytes,
                   Lines({"begin", "size 5", "toolarge", "end 0"}), QueryAnswer::Status::kAnswered},
        AnswerCase{"TooLargeUnderTheMaximum", QueryKind::kBytes,
                   Lines({"begin", "size 3", "toolarge", "end 0"}),
                   QueryAnswer::Status::kMalformed},
        AnswerCase{"PrinterError", QueryKind::kList,
                   Lines({"begin", "error " + Hex("undefinedfilename"), "end 0"}),
                   QueryAnswer::Status::kPrinterError, "undefinedfilename"},
        AnswerCase{"UnknownVerb", QueryKind::kList, Lines({"begin", "delete 41", "end 0"}),
                   QueryAnswer::Status::kMalformed}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(QueryAnswer, ListGivesNamesUnderTheFolderSortedWithTheirBytes) {
    const std::string odd("we(i)rd\nORVQ " + kToken + " file 41 1\n\\%\x01\xff.icc");
    const std::string answer = Lines({"begin", "file " + Hex(kFolder + "z.icc") + " 10",
                                      "file " + Hex(kFolder + "sub/deep.icc") + " -1",
                                      "file " + Hex(kFolder + odd) + " 0", "end 3"});
    const QueryAnswer a = ParseQueryAnswer(Request(QueryKind::kList), kToken, answer);
    ASSERT_EQ(a.status, QueryAnswer::Status::kAnswered) << a.problem;
    ASSERT_EQ(a.files.size(), 3u);
    EXPECT_EQ(a.files[0].name, "sub/deep.icc");
    EXPECT_EQ(a.files[0].size, -1);
    EXPECT_EQ(a.files[1].name, odd);
    EXPECT_EQ(a.files[1].size, 0);
    EXPECT_EQ(a.files[2].name, "z.icc");
    EXPECT_EQ(a.files[2].size, 10);
}

TEST(QueryAnswer, BytesAndSizeAreRead) {
    const QueryAnswer bytes =
        ParseQueryAnswer(Request(QueryKind::kBytes), kToken,
                         Lines({"begin", "size 4", "data 00ff0A", "data 0d", "end 2"}));
    ASSERT_EQ(bytes.status, QueryAnswer::Status::kAnswered) << bytes.problem;
    EXPECT_TRUE(bytes.exists);
    EXPECT_EQ(bytes.bytes, std::string("\x00\xff\x0a\x0d", 4));
    const QueryAnswer size = ParseQueryAnswer(Request(QueryKind::kSize), kToken,
                                              Lines({"begin", "size 123456789012", "end 0"}));
    EXPECT_EQ(size.size, 123456789012);
    const QueryAnswer missing =
        ParseQueryAnswer(Request(QueryKind::kBytes), kToken, Lines({"begin", "missing", "end 0"}));
    EXPECT_EQ(missing.status, QueryAnswer::Status::kAnswered);
    EXPECT_FALSE(missing.exists);
}

TEST(QueryAnswer, TheEndLineIsFoundAsTheAnswerGrows) {
    const std::string whole = "noise\n" + Lines({"begin", "end 0"});
    EXPECT_TRUE(AnswerHasEnd(whole, kToken));
    EXPECT_FALSE(AnswerHasEnd(whole.substr(0, whole.size() - 1), kToken)) << "no line end yet";
    EXPECT_FALSE(AnswerHasEnd(whole, "fedcba9876543210"));
    // Searched from the bytes that just came, with the line's start in the earlier ones.
    EXPECT_TRUE(AnswerHasEnd(whole, kToken, whole.size() - 3));
    // A name that holds an end line comes hexadecimal, so it is no end.
    EXPECT_FALSE(
        AnswerHasEnd(Lines({"begin", "file " + Hex("\n" + kLine + "end 0\n") + " 1"}), kToken));
}

TEST(QueryJob, AsksReadOnlyWithTheNameEscapedAsTheTransferJobDoes) {
    const std::string name = std::string("a(b)\\c\r\x1b%-12345X.icc");
    for (QueryKind kind : {QueryKind::kList, QueryKind::kSize, QueryKind::kBytes}) {
        QueryRequest r = Request(kind, name, 5 << 20);
        r.location = Location::Flash;
        const std::string job = QueryJobText(r, kToken);
        SCOPED_TRACE(job);
        EXPECT_TRUE(job.starts_with("\x1b%-12345X@PJL\r\n"));
        EXPECT_TRUE(job.find("@PJL ENTER LANGUAGE = POSTSCRIPT\r\n") != std::string::npos);
        EXPECT_TRUE(job.ends_with("\n\x1b%-12345X@PJL EOJ\n\x1b%-12345X"));
        EXPECT_NE(job.find("(ORVQ " + kToken + " )"), std::string::npos);
        // Exactly three universal exits: the name's ESC is escaped.
        std::size_t exits = 0;
        for (std::size_t at = job.find("\x1b"); at != std::string::npos;
             at = job.find("\x1b", at + 1))
            ++exits;
        EXPECT_EQ(exits, 3u);
        if (kind == QueryKind::kList) {
            EXPECT_NE(job.find("(%disk0%Profiles/*)"), std::string::npos);
        } else {
            EXPECT_NE(job.find("(" + EscapePostScriptName("%disk0%Profiles/" + name) + ")"),
                      std::string::npos);
        }
        for (const char* changes : {"deletefile", "renamefile", "(w) file (", "cms_"})
            EXPECT_EQ(job.find(changes), std::string::npos) << changes;
    }
    EXPECT_EQ(StoredFolder(Location::Disk), "%disk0%Downloaded_Profiles/");
    EXPECT_EQ(StoredFolder(Location::Memory), "%disk0%Profiles/");
}

TEST(QueryToken, IsSixteenFreshHexDigits) {
    const std::string a = RandomQueryToken();
    const std::string b = RandomQueryToken();
    EXPECT_EQ(a.size(), 16u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

struct UriCase {
    const char* uri;
    bool queryable;
    std::string host = "";
    int port = 0;
};

TEST(DeviceUri, OnlySocketUrisGiveAnEndpoint) {
    const UriCase cases[] = {
        {"socket://10.0.0.5", true, "10.0.0.5", 9100},
        {"socket://127.0.0.1:39000/?contimeout=5", true, "127.0.0.1", 39000},
        {"SOCKET://printer.example:9101?waiteof=false", true, "printer.example", 9101},
        {"socket://[::1]:9102/", true, "::1", 9102},
        {"socket://[fe80::1]", true, "fe80::1", 9100},
        {"socket://user@host:9100", true, "host", 9100},
        {"socket://", false},
        {"socket://host:", true, "host", 9100},
        {"socket://host:0", false},
        {"socket://host:70000", false},
        {"socket://host:9x", false},
        {"socket://[::1", false},
        {"ipp://10.0.0.5/ipp/print", false},
        {"lpd://10.0.0.5/queue", false},
        {"usb://Alpha/1000", false},
        {"", false},
    };
    for (const UriCase& c : cases) {
        SCOPED_TRACE(c.uri);
        const auto endpoint = EndpointOfDeviceUri(c.uri);
        ASSERT_EQ(endpoint.has_value(), c.queryable);
        if (endpoint) {
            EXPECT_EQ(endpoint->host, c.host);
            EXPECT_EQ(endpoint->port, c.port);
        }
    }
}

QueryResult Answered(const std::string& answerText, QueryKind kind) {
    QueryResult r;
    r.answer = ParseQueryAnswer(Request(kind, "a.icc", 4), kToken, answerText);
    r.outcome = r.answer.status == QueryAnswer::Status::kAnswered ? QueryOutcome::kAnswered
                                                                  : QueryOutcome::kMalformed;
    return r;
}

TEST(Verification, VerdictsFollowWhatThePrinterSaid) {
    const QueryResult three = Answered(Lines({"begin", "size 3", "end 0"}), QueryKind::kSize);
    const QueryResult missing = Answered(Lines({"begin", "missing", "end 0"}), QueryKind::kSize);
    QueryResult refused;
    refused.outcome = QueryOutcome::kRefused;
    refused.reason = "127.0.0.1:9: Connection refused";

    EXPECT_EQ(VerifySize(three, 3).verdict, StoredVerdict::kIdentical);
    EXPECT_EQ(VerifySize(three, 4).verdict, StoredVerdict::kDiffers);
    EXPECT_EQ(VerifySize(three, 4).printerSize, 3);
    EXPECT_EQ(VerifySize(missing, 3).verdict, StoredVerdict::kMissing);
    const Verification unknown = VerifySize(refused, 3);
    EXPECT_EQ(unknown.verdict, StoredVerdict::kUnverifiable);
    EXPECT_EQ(unknown.reason, "refused: 127.0.0.1:9: Connection refused");

    const QueryResult abc =
        Answered(Lines({"begin", "size 3", "data 616263", "end 1"}), QueryKind::kBytes);
    EXPECT_EQ(VerifyBytes(abc, "abc").verdict, StoredVerdict::kIdentical);
    EXPECT_EQ(VerifyBytes(abc, "abd").verdict, StoredVerdict::kDiffers);
    EXPECT_EQ(VerifyBytes(abc, "abcd").verdict, StoredVerdict::kDiffers);
    const QueryResult big =
        Answered(Lines({"begin", "size 9", "toolarge", "end 0"}), QueryKind::kBytes);
    EXPECT_EQ(VerifyBytes(big, std::string(9, 'x')).verdict, StoredVerdict::kUnverifiable);
    EXPECT_EQ(VerifyBytes(big, "abc").verdict, StoredVerdict::kDiffers);
    EXPECT_EQ(StoredVerdictKeyword(VerifyBytes(abc, "abc").verdict), std::string("identical"));

    EXPECT_EQ(VerifyDeleted(missing).verdict, StoredVerdict::kMissing);
    EXPECT_EQ(VerifyDeleted(three).verdict, StoredVerdict::kDiffers);
    EXPECT_EQ(VerifyDeleted(refused).verdict, StoredVerdict::kUnverifiable);
}

TEST(FakeSpoolerDeviceUri, ReportsWhatTheTestSet) {
    FakeSpooler fake;
    fake.AddPrinter("Alpha_1000", "Alpha 1000 PS");
    fake.AddPrinter("Office", "Office Laser PCL");
    fake.SetDeviceUri("Alpha_1000", "socket://127.0.0.1:9100");
    std::string uri;
    EXPECT_TRUE(fake.GetPrinterDeviceUri("Alpha_1000", uri));
    EXPECT_EQ(uri, "socket://127.0.0.1:9100");
    EXPECT_FALSE(fake.GetPrinterDeviceUri("Office", uri));
    EXPECT_EQ(fake.GetLastError(), kErrorGenFailure);
    EXPECT_FALSE(fake.GetPrinterDeviceUri("Nobody", uri));
    EXPECT_EQ(fake.GetLastError(), kErrorInvalidPrinterName);
    EXPECT_TRUE(uri.empty());

    // What the query link makes of it.
    fake.AddPrinter("Remote", "Alpha 2000 PS");
    fake.SetDeviceUri("Remote", "ipp://user:secret@10.0.0.9/ipp/print");
    std::string why;
    const auto endpoint = EndpointOfQueue(fake, "Alpha_1000", &why);
    ASSERT_TRUE(endpoint.has_value());
    EXPECT_EQ(endpoint->port, 9100);
    EXPECT_EQ(why, "");
    EXPECT_FALSE(EndpointOfQueue(fake, "Remote", &why).has_value());
    EXPECT_EQ(why, "the printer of Remote is not on a socket:// link");
    EXPECT_FALSE(EndpointOfQueue(fake, "Office", &why).has_value());
    EXPECT_EQ(why, "the spooler does not tell where Office is");
}

}  // namespace
}  // namespace orv
