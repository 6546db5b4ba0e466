#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/QueryAnswer.h"
#include "platform/Spooler.h"

// The printer query link: asks a printer on a two-way AppSocket link (a queue whose device-uri
// is socket://HOST[:PORT]) what it holds, directly, without CUPS. CUPS's link to a printer is
// one-way for raw jobs, so this is the only way to hear the printer's own word.
//
// It only ever sends read-only query jobs (core/QueryAnswer): jobs that store, register or
// delete go through CUPS. Every wait is bounded (QueryLimits) and every failure is a result,
// never an exception or a hang; the calls block, so the window runs them on a worker thread.
namespace orv {

// Where a printer takes raw jobs directly.
struct QueryEndpoint {
    std::string host;  // a name or an address (IPv6 without brackets)
    int port = 9100;
};

// The endpoint of a CUPS device-uri "socket://HOST[:PORT][/...][?...]" (the query, such as
// "?contimeout=30", is CUPS's own and ignored); nullopt for any other scheme (ipp://, lpd://,
// usb://...), whose printers cannot be asked.
std::optional<QueryEndpoint> EndpointOfDeviceUri(std::string_view deviceUri);

// The endpoint of a queue: its device-uri asked of the spooler, then read as above. nullopt
// when the printer cannot be asked, with why in whyNot (never the URI itself, which may hold
// credentials), ready for a QueryResult of kNotQueryable.
std::optional<QueryEndpoint> EndpointOfQueue(Spooler& spooler, const std::string& queue,
                                             std::string* whyNot = nullptr);

struct QueryLimits {
    // Reaching the printer. A refused connection is tried again within it: a printer busy with
    // a job CUPS sends it on its one connection may refuse others meanwhile.
    std::chrono::milliseconds connect{3000};
    // The longest wait for the next bytes of the answer. A printer that queues the connection
    // behind CUPS's job stays silent until that job ends; one that never answers is given up.
    std::chrono::milliseconds silence{5000};
    // The whole query, from the first connection attempt to the answer's end.
    std::chrono::milliseconds total{60000};
    // Set by another thread (Cancelar, SIGINT): the query ends within about 50 ms.
    const std::atomic<bool>* cancel = nullptr;
};

// How a query ended. Anything but kAnswered leaves what the printer holds unknown.
enum class QueryOutcome {
    kAnswered,      // the answer is in QueryResult::answer
    kNotQueryable,  // the queue's device-uri is not socket:// (or unknown)
    kUnresolved,    // the host name does not resolve (in time)
    kRefused,       // the printer refused every connection within the connect limit
    kUnreachable,   // no connection within the connect limit (no route, no answer)
    kTimedOut,      // connected, but the answer did not come (silence or total limit)
    kNoAnswer,      // the printer closed the link without a word of the query: one-way
    kTooLarge,      // the answer went over MaxAnswerSize
    kMalformed,     // lines of the query, but cut short or inconsistent
    kPrinterError,  // the query stopped on a PostScript error
    kCancelled,     // QueryLimits::cancel was set
};

// A short keyword for the outcome, for JSON and the command line: "answered", "not-socket",
// "unresolved", "refused", "unreachable", "timeout", "no-answer", "too-large", "malformed",
// "printer-error", "cancelled".
const char* QueryOutcomeKeyword(QueryOutcome outcome);

struct QueryResult {
    QueryOutcome outcome = QueryOutcome::kNotQueryable;
    std::string reason;  // English, one line, for logs and "unverifiable" reasons
    QueryAnswer answer;  // meaningful for kAnswered
    std::chrono::milliseconds took{0};

    bool Answered() const { return outcome == QueryOutcome::kAnswered; }
};

// 16 hexadecimal characters from the system's random source, fresh for every query, so that
// no file name stored on the printer beforehand can hold a line of the answer.
std::string RandomQueryToken();

// Sends one query to the printer at endpoint and reads its answer. The token is the
// answer's framing; tests pass one to plant it in file names.
QueryResult RunQuery(const QueryEndpoint& endpoint, const QueryRequest& request,
                     const QueryLimits& limits = {}, const std::string& token = RandomQueryToken());

// The queries the program makes, for one printer.
class PrinterQuery {
public:
    explicit PrinterQuery(QueryEndpoint endpoint, QueryLimits limits = {})
        : endpoint_(std::move(endpoint)), limits_(limits) {}

    // Every file under the location's folder with its size (orvanta-cli list; the completer
    // of Eliminar's name field).
    QueryResult List(Location location) const;
    // One file's size, or that it is missing (verify a download by size; verify a delete).
    QueryResult Size(Location location, const std::string& storeName) const;
    // One file's bytes, when it is at most maxBytes long (--verify bytes; check).
    QueryResult Bytes(Location location, const std::string& storeName, std::int64_t maxBytes) const;

private:
    QueryEndpoint endpoint_;
    QueryLimits limits_;
};

// What the printer holds compared with what was meant to be stored.
enum class StoredVerdict {
    kIdentical,     // same size (a size check) or same bytes (a bytes check)
    kDiffers,       // the file is there with another size or other bytes
    kMissing,       // no such file
    kUnverifiable,  // the query failed: reason says why
};
// "identical", "differs", "missing", "unverifiable".
const char* StoredVerdictKeyword(StoredVerdict verdict);

struct Verification {
    StoredVerdict verdict = StoredVerdict::kUnverifiable;
    std::string reason;             // kUnverifiable: the query's outcome and reason
    std::int64_t printerSize = -1;  // the size the printer gave, when it holds the file
};

// A Size result against the local file's size.
Verification VerifySize(const QueryResult& sizeResult, std::int64_t expectedSize);
// A Bytes result against the local file's bytes (a file over the maximum is unverifiable).
Verification VerifyBytes(const QueryResult& bytesResult, std::string_view expected);
// A Size result after a delete: kMissing is what a delete wants; kIdentical never comes.
Verification VerifyDeleted(const QueryResult& sizeResult);

}  // namespace orv
