/*
 * Builds the PJL/PostScript job that queries the printer's stored files and parses the answer it
 * writes back. QueryJobText puts one of three bodies between a prologue, which defines the orvq.*
 * helpers and carries the token in every line prefix, and an epilogue, which catches a stop and
 * writes the counted end line. A link uses MaxAnswerSize and AnswerHasEnd to bound its read and
 * know when to stop. ParseQueryAnswer then hands each line bearing the token's prefix to an
 * AnswerReader, which rejects the first out-of-order line and otherwise assembles the QueryAnswer
 * in Finish.
 */
#include "core/QueryAnswer.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "core/JobText.h"

namespace orv {

namespace {

// The universal exit escape starts the job. PJL then names it and switches the printer to
// PostScript for the rest of the text.
constexpr std::string_view kHeader =
    "\x1b%-12345X@PJL\r\n"
    "@PJL SET JOBNAME = \"Query\"\r\n"
    "@PJL SET USERNAME = \"Orvanta\"\r\n"
    "@PJL ENTER LANGUAGE = POSTSCRIPT\r\n";

// A newline, the universal exit escape, EOJ and a second escape close the PostScript and the job.
constexpr std::string_view kJobEnd = "\n\x1b%-12345X@PJL EOJ\n\x1b%-12345X";

// Bytes of the file in each data line: 64 KB of hexadecimal text.
constexpr std::int64_t kDataPiece = 32768;
// Room for what else a printer may say on the link (status, PJL echoes).
constexpr std::size_t kChatter = 64 * 1024;
// A list's answer: thousands of files with long names.
constexpr std::size_t kMaxListAnswer = 8u << 20;

// The answer's helpers: "(word ) say" writes the line's start, "hex" a string as
// hexadecimal, "num" an integer; errors inside the query become an error line.
constexpr std::string_view kPrologue =
    "/orvq.out (%stdout) (w) file def\n"
    "/orvq.n 0 def\n"
    "/orvq.say { orvq.out (ORVQ @TOKEN@ ) writestring orvq.out exch writestring } bind def\n"
    "/orvq.hex { orvq.out exch writehexstring } bind def\n"
    "/orvq.num { 20 string cvs orvq.out exch writestring } bind def\n"
    "/orvq.nl { orvq.out (\\n) writestring } bind def\n"
    "/orvq.count { /orvq.n orvq.n 1 add def } bind def\n"
    "(begin) orvq.say orvq.nl\n"
    "{\n";

// stopped runs the body, which sits between the prologue's '{' and this '}'. The end line with
// orvq.n is written whether or not an error stopped it, so an answer holding an error line still
// ends with a count.
constexpr std::string_view kEpilogue =
    "} stopped {\n"
    "  (error ) orvq.say $error /errorname get 64 string cvs orvq.hex orvq.nl\n"
    "} if\n"
    "(end ) orvq.say orvq.n orvq.num orvq.nl\n"
    "orvq.out flushfile";

// Every file under the folder (filenameforall's * takes sub-folders too), with its size.
constexpr std::string_view kListBody =
    "  (@FOLDER@*) {\n"
    "    (file ) orvq.say dup orvq.hex orvq.out ( ) writestring\n"
    "    status { pop pop exch pop } { -1 } ifelse orvq.num orvq.nl orvq.count\n"
    "  } 4096 string filenameforall\n";

// status leaves pages, bytes, referenced and created beneath its boolean. "pop pop exch pop" keeps
// only the byte count.
constexpr std::string_view kSizeBody =
    "  (@PATH@) status {\n"
    "    pop pop exch pop (size ) orvq.say orvq.num orvq.nl\n"
    "  } {\n"
    "    (missing) orvq.say orvq.nl\n"
    "  } ifelse\n";

// dup keeps the name under status for the later (r) file. The size line is written before the
// comparison with @MAX@. readstring's boolean is moved under the piece: an empty final piece is
// dropped, and the loop exits once the boolean reports end of file.
constexpr std::string_view kBytesBody =
    "  (@PATH@) dup status {\n"
    "    pop pop exch pop dup (size ) orvq.say orvq.num orvq.nl\n"
    "    @MAX@ gt {\n"
    "      pop (toolarge) orvq.say orvq.nl\n"
    "    } {\n"
    "      (r) file /orvq.f exch def\n"
    "      /orvq.buf @PIECE@ string def\n"
    "      {\n"
    "        orvq.f orvq.buf readstring exch\n"
    "        dup length 0 gt { (data ) orvq.say orvq.hex orvq.nl orvq.count } { pop } ifelse\n"
    "        not { exit } if\n"
    "      } loop\n"
    "      orvq.f closefile\n"
    "    } ifelse\n"
    "  } {\n"
    "    pop (missing) orvq.say orvq.nl\n"
    "  } ifelse\n";

// The search resumes after the inserted value, so a value that itself contains the key is not
// replaced again.
void Substitute(std::string& text, std::string_view key, std::string_view value) {
    for (std::size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decoded bytes are appended to out. An odd length is refused before out is touched, and a bad
// digit shrinks out back to its size on entry, so a failed line adds nothing.
bool DecodeHexTo(std::string_view hex, std::string& out) {
    if (hex.size() % 2 != 0)
        return false;
    const std::size_t start = out.size();
    out.resize(start + hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]);
        const int low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            out.resize(start);
            return false;
        }
        out[start + i / 2] = static_cast<char>((high << 4) | low);
    }
    return true;
}

// A decimal integer, all of text; "-1" is the only negative value a size may take.
bool ParseNumber(std::string_view text, std::int64_t& value, bool minusOne = false) {
    // The digit check refuses a sign or blank that from_chars would otherwise read. 19 digits can
    // still exceed int64, for example 9999999999999999999, and then from_chars reports out of
    // range and the parse fails.
    if (minusOne && text == "-1") {
        value = -1;
        return true;
    }
    if (text.empty() || text.size() > 19)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// This is the same "ORVQ <token> " that the prologue's orvq.say writes at the start of each line.
std::string LinePrefix(std::string_view token) {
    std::string prefix = "ORVQ ";
    prefix += token;
    prefix += ' ';
    return prefix;
}

QueryAnswer Malformed(std::string problem) {
    QueryAnswer answer;
    answer.status = QueryAnswer::Status::kMalformed;
    answer.problem = std::move(problem);
    return answer;
}

}  // namespace

std::string StoredFolder(Location location) {
    return location == Location::Disk ? "%disk0%Downloaded_Profiles/" : "%disk0%Profiles/";
}

// The list body has no @PATH@, so the substitution below changes only the size and bytes bodies. A
// list request's name is unused.
std::string QueryJobText(const QueryRequest& request, std::string_view token) {
    std::string body;
    switch (request.kind) {
        case QueryKind::kList:
            body = kListBody;
            Substitute(body, "@FOLDER@", EscapePostScriptName(StoredFolder(request.location)));
            break;
        case QueryKind::kSize:
            body = kSizeBody;
            break;
        case QueryKind::kBytes:
            body = kBytesBody;
            // A PostScript integer holds 31 bits.
            Substitute(body, "@MAX@",
                       std::to_string(std::clamp<std::int64_t>(request.maxBytes, 0,
                                                               std::numeric_limits<int>::max())));
            // Each data line carries one piece of 32768 bytes, which is 65536 hexadecimal
            // characters.
            Substitute(body, "@PIECE@", std::to_string(kDataPiece));
            break;
    }
    // The stored path is the location's folder plus the name, escaped the same way as in the
    // transfer job.
    Substitute(body, "@PATH@", EscapePostScriptName(StoredFolder(request.location) + request.name));
    std::string prologue(kPrologue);
    // The token goes in unescaped. Only hexadecimal keeps it from breaking the PostScript string.
    Substitute(prologue, "@TOKEN@", token);
    std::string job(kHeader);
    job += prologue;
    job += body;
    job += kEpilogue;
    job += kJobEnd;
    return job;
}

std::size_t MaxAnswerSize(const QueryRequest& request) {
    switch (request.kind) {
        case QueryKind::kList:
            return kMaxListAnswer;
        case QueryKind::kSize:
            return kChatter;
        case QueryKind::kBytes: {
            const auto max = static_cast<std::size_t>(std::max<std::int64_t>(request.maxBytes, 0));
            // For maxBytes 65536 the bound is 131072 hex characters, plus (2+1)*64 for the data
            // lines' prefixes and newlines, plus 65536 for chatter: 196800 in all. A negative
            // maximum counts as 0.
            return 2 * max + (max / kDataPiece + 1) * 64 + kChatter;
        }
    }
    // This is reached only for a value outside the enum's three kinds.
    return kChatter;
}

bool AnswerHasEnd(std::string_view answer, std::string_view token, std::size_t from) {
    // Appended piece by piece: GCC 12 at -O3 warns of a false overlap (-Wrestrict) in
    // `"\n" + text`.
    std::string key = "\n";
    key += LinePrefix(token);
    key += "end ";
    // Starting one key's length before `from` still finds an end line split between the earlier
    // bytes and the new ones. For example, from 100 with a 20-byte key searches from 80; from 10
    // searches from 0.
    std::size_t start = from > key.size() ? from - key.size() : 0;
    if (start > answer.size())
        return false;
    for (std::size_t at = answer.find(key, start); at != std::string_view::npos;
         at = answer.find(key, at + 1)) {
        // The end line counts only once the newline after it has arrived, so its count is
        // complete.
        if (answer.find('\n', at + key.size()) != std::string_view::npos)
            return true;
    }
    return false;
}

namespace {

// The lines of one query's answer, taken one after the other; each line either fits what came
// before it or makes the whole answer malformed (a reason).
class AnswerReader {
public:
    // folder_ is computed once and used to strip the folder from each listed name.
    explicit AnswerReader(const QueryRequest& request)
        : request_(request), folder_(StoredFolder(request.location)) {}

    // The answer is read in order: nothing may follow end, the first line must be a bare begin,
    // and error and end are handled the same for every kind. Any other verb goes to the kind's own
    // reader.
    std::optional<std::string> Take(std::string_view verb, std::string_view rest) {
        if (ended_)
            return "lines after the end";
        if (!begun_) {
            if (verb != "begin" || !rest.empty())
                return "the answer does not begin with its first line";
            begun_ = true;
            return std::nullopt;
        }
        if (verb == "end") {
            std::int64_t count = 0;
            // The count must equal the file or data lines accepted. An error partway still agrees,
            // because orvq.n counted only the lines written before it.
            if (!ParseNumber(rest, count) || count != counted_)
                return "the end line does not count the lines that came";
            ended_ = true;
            return std::nullopt;
        }
        if (verb == "error") {
            error_.clear();
            if (!DecodeHexTo(rest, error_))
                return "an error line that is not hexadecimal";
            // Lines after an error are still accepted, and a later error line replaces the earlier
            // name.
            failed_ = true;
            return std::nullopt;
        }
        return request_.kind == QueryKind::kList ? TakeListed(verb, rest) : TakeFile(verb, rest);
    }

    // A missing begin is kNoAnswer, and an error outranks an answer cut short. For bytes with
    // maxBytes 100: size 150 with toolarge passes, size 80 with toolarge is malformed, and without
    // toolarge the byte count must equal the size.
    QueryAnswer Finish() {
        if (!begun_) {
            QueryAnswer none;
            none.status = QueryAnswer::Status::kNoAnswer;
            return none;
        }
        if (failed_) {
            QueryAnswer error;
            error.status = QueryAnswer::Status::kPrinterError;
            error.problem = error_;
            return error;
        }
        if (!ended_)
            return Malformed("the answer was cut short");
        if (request_.kind != QueryKind::kList && !sized_)
            return Malformed("the answer says nothing of the file");
        if (request_.kind == QueryKind::kBytes && answer_.exists &&
            (answer_.tooLarge ? answer_.size <= request_.maxBytes
                              : static_cast<std::int64_t>(answer_.bytes.size()) != answer_.size)) {
            return Malformed("the bytes read back do not match the file's size");
        }
        // Names are compared as raw bytes, so "B.icc" sorts before "a.icc".
        std::sort(answer_.files.begin(), answer_.files.end(),
                  [](const StoredFile& a, const StoredFile& b) { return a.name < b.name; });
        answer_.status = QueryAnswer::Status::kAnswered;
        return answer_;
    }

private:
    // A file line is "file <hex name> <size>", and the size may be -1. A name under the folder
    // loses it, so "%disk0%Profiles/sub/x.icc" becomes "sub/x.icc"; any other name stays whole.
    std::optional<std::string> TakeListed(std::string_view verb, std::string_view rest) {
        const std::size_t space = rest.find(' ');
        StoredFile file;
        if (verb != "file" || space == std::string_view::npos ||
            !DecodeHexTo(rest.substr(0, space), file.name) ||
            !ParseNumber(rest.substr(space + 1), file.size, true)) {
            return verb == "file" ? "a file line that does not read"
                                  : "an unexpected line: " + std::string(verb);
        }
        if (file.name.starts_with(folder_))
            file.name.erase(0, folder_.size());
        answer_.files.push_back(std::move(file));
        ++counted_;
        return std::nullopt;
    }

    // size or missing is accepted once. toolarge needs a size first and comes at most once, before
    // any data. data needs a size and no toolarge, and the running total may not pass the size. A
    // size query accepts neither toolarge nor data.
    std::optional<std::string> TakeFile(std::string_view verb, std::string_view rest) {
        const bool bytes = request_.kind == QueryKind::kBytes;
        if (verb == "size" && !sized_) {
            if (!ParseNumber(rest, answer_.size))
                return "a size that is not a number";
            answer_.exists = true;
            sized_ = true;
        } else if (verb == "missing" && rest.empty() && !sized_) {
            sized_ = true;
        } else if (bytes && verb == "toolarge" && rest.empty() && answer_.exists &&
                   !answer_.tooLarge && counted_ == 0) {
            answer_.tooLarge = true;
        } else if (bytes && verb == "data" && answer_.exists && !answer_.tooLarge) {
            if (!DecodeHexTo(rest, answer_.bytes))
                return "a data line that is not hexadecimal";
            if (static_cast<std::int64_t>(answer_.bytes.size()) > answer_.size)
                return "more bytes than the file's size";
            ++counted_;
        } else {
            return "an unexpected line: " + std::string(verb);
        }
        return std::nullopt;
    }

    const QueryRequest& request_;
    const std::string folder_;
    QueryAnswer answer_;
    bool begun_ = false;
    bool ended_ = false;
    bool sized_ = false;  // a size or missing line came
    // This counts file and data lines, the same lines orvq.count adds to orvq.n.
    std::int64_t counted_ = 0;
    std::string error_;
    bool failed_ = false;
};

}  // namespace

QueryAnswer ParseQueryAnswer(const QueryRequest& request, std::string_view token,
                             std::string_view text) {
    const std::string prefix = LinePrefix(token);
    AnswerReader reader(request);
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        // A trailing '\r' is dropped, so lines ended with CR LF read the same as LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.starts_with(prefix))
            continue;  // not this query's: the printer's own chatter
        line.remove_prefix(prefix.size());
        // A prefixed line with no '\n' after it is refused, while an unprefixed partial line is
        // ignored above.
        if (lf == std::string_view::npos)
            return Malformed("the answer stops in the middle of a line");
        // The verb runs to the first blank. A line without one is all verb, with an empty rest.
        const std::size_t blank = line.find(' ');
        const std::string_view rest =
            blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        // The first complaint ends the parse, and the rest of the text is not read.
        if (std::optional<std::string> wrong = reader.Take(line.substr(0, blank), rest))
            return Malformed(*wrong);
    }
    return reader.Finish();
}

}  // namespace orv
