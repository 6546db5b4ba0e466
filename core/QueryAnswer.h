#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Location.h"

// The printer query's two texts: the job that asks (PJL + PostScript) and the answer the
// printer writes back on its two-way link. Pure: values in, values out; nothing here opens a
// connection (core/PrinterQuery does).
//
// The answer format. Every line that counts starts with "ORVQ", a blank, the query's token
// (fresh random hexadecimal for each query) and a blank; anything else on the link (a
// printer's status or error chatter, PJL echoes) is ignored. File names and file bytes travel
// as hexadecimal (either case), so nothing stored on the printer can put a line break, a
// blank or the token into the answer:
//
//   ORVQ <token> begin
//   ORVQ <token> file <hex name> <size>     list: one per file under the folder (size -1: the
//                                           printer could not say)
//   ORVQ <token> size <bytes>               size, bytes: the file exists
//   ORVQ <token> missing                    size, bytes: no such file
//   ORVQ <token> toolarge                   bytes: over the request's maximum, not read
//   ORVQ <token> data <hex>                 bytes: the next piece of the file
//   ORVQ <token> error <hex error name>     the query stopped on a PostScript error
//   ORVQ <token> end <count>                the answer is whole; count = file or data lines
//
// An answer is accepted only whole (begin first, end last with the right count) and
// consistent (bytes read back match the size the printer gave).
namespace orv {

enum class QueryKind {
    kList,   // every file under the location's folder, with its size
    kSize,   // one file's size, or that it is missing
    kBytes,  // one file's bytes (up to a maximum)
};

struct QueryRequest {
    QueryKind kind = QueryKind::kList;
    Location location = Location::Disk;
    std::string name;  // kSize, kBytes: the stored name, bytes as in the transfer job
    // kBytes: a larger file is not read back (the answer says toolarge), which bounds the
    // answer and the time it takes.
    std::int64_t maxBytes = 64ll << 20;
};

// The folder where the transfer job stores a location's files: "%disk0%Downloaded_Profiles/"
// for Disk, "%disk0%Profiles/" for Flash and Memory (the registration of Flash tries %disk2%
// first, but the file itself is always written to %disk0%).
std::string StoredFolder(Location location);

// The job's bytes: the PJL header, the PostScript that writes the answer to %stdout, the job
// end. The name goes in escaped as in the transfer job; the job only reads (filenameforall,
// status, file (r)). token must be hexadecimal.
std::string QueryJobText(const QueryRequest& request, std::string_view token);

// The most bytes a well-formed answer to the request can take (plus room for chatter): the
// link stops reading beyond it.
std::size_t MaxAnswerSize(const QueryRequest& request);

// True when answer holds the token's end line; only bytes from `from` on (less a line's
// overlap) are searched, so a link can ask after each read cheaply.
bool AnswerHasEnd(std::string_view answer, std::string_view token, std::size_t from = 0);

struct StoredFile {
    std::string name;        // relative to the location's folder (sub/x.icc), raw bytes
    std::int64_t size = -1;  // -1: the printer could not say
};

struct QueryAnswer {
    enum class Status {
        kAnswered,      // whole and consistent
        kNoAnswer,      // not one line of this query: a one-way link, or no PostScript
        kMalformed,     // lines of this query, but cut short or inconsistent
        kPrinterError,  // the query stopped on a PostScript error (problem: its name)
    };
    Status status = Status::kNoAnswer;
    std::string problem;  // kMalformed: what is wrong; kPrinterError: the error's name

    std::vector<StoredFile> files;  // kList, sorted by name
    bool exists = false;            // kSize, kBytes
    std::int64_t size = -1;         // kSize, kBytes: the file's size when it exists
    bool tooLarge = false;          // kBytes: the file is over maxBytes and was not read
    std::string bytes;              // kBytes: the file's bytes, when read
};

QueryAnswer ParseQueryAnswer(const QueryRequest& request, std::string_view token,
                             std::string_view answer);

}  // namespace orv
