/*
 * Asks a printer directly over a TCP connection what it holds, with every wait bounded and every
 * failure returned as a QueryResult. RunQuery creates one QueryRun and passes it through
 * ConnectToPrinter, SendJob and ReadAnswer in that order; each returns nullopt to go on or a
 * finished failure to stop, and ResultOf then maps the parsed answer to an outcome. Waits are cut
 * into 50 ms slices so the shared cancel flag is seen between them. The connect, silence and total
 * limits become deadlines on one steady clock, and the Verify functions turn a result into a
 * verdict against local data.
 */
#include "core/PrinterQuery.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>
#include <thread>

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a wait looks at the cancel flag, and the pause between refused connections.
constexpr int kSliceMs = 50;
constexpr int kRetryMs = 100;

// Owns one descriptor and closes it on destruction or when Reset replaces it, so each connection
// attempt closes the previous socket. Copying is deleted so no descriptor is closed twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Rounds up, so 0.3 ms left gives 1 and a wait never ends early. A result of 0 means the time has
// passed, and large spans are capped at 2^30 ms to fit an int.
int MsUntil(Clock::time_point t) {
    const auto ms = std::chrono::ceil<milliseconds>(t - Clock::now()).count();
    return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
}

// A null cancel pointer means the query cannot be cancelled.
bool Cancelled(const QueryLimits& limits) {
    return limits.cancel && limits.cancel->load();
}

// The host's addresses; a numeric address at once, a name through an asynchronous lookup
// bounded by the deadline (a stalled DNS must not hold the window or a run).
struct Addresses {
    addrinfo* list = nullptr;
    ~Addresses() {
        if (list)
            ::freeaddrinfo(list);
    }
};

// Returns true with out.list owning the addresses, which Addresses frees; on false, why holds a
// one-line reason.
bool Resolve(const QueryEndpoint& endpoint, Clock::time_point deadline, const QueryLimits& limits,
             Addresses& out, std::string& why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    const std::string port = std::to_string(endpoint.port);
    // AI_NUMERICHOST makes this call succeed only for a literal address, with no lookup at all;
    // any other host goes on to the asynchronous name lookup below.
    if (::getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &out.list) == 0)
        return true;
    // Reset so that the destructor of Addresses frees nothing if the name lookup fails.
    out.list = nullptr;

    // The request lives on the heap: a lookup that cannot be cancelled still writes to it.
    struct Lookup {
        std::string host, port;
        addrinfo hints{};
        gaicb cb{};
    };
    auto* lookup = new Lookup{endpoint.host, port, {}, {}};
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->hints.ai_flags = AI_NUMERICSERV;
    lookup->cb.ar_name = lookup->host.c_str();
    lookup->cb.ar_service = lookup->port.c_str();
    lookup->cb.ar_request = &lookup->hints;
    gaicb* list[1] = {&lookup->cb};
    if (::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
        delete lookup;
        why = "cannot look up " + endpoint.host;
        return false;
    }
    // Waits in slices of at most 50 ms so the deadline and the cancel flag are checked between
    // them; gai_suspend returns early when the lookup completes.
    while (::gai_error(&lookup->cb) == EAI_INPROGRESS) {
        if (MsUntil(deadline) == 0 || Cancelled(limits)) {
            if (::gai_cancel(&lookup->cb) == EAI_NOTCANCELED) {
                // Still running in glibc's helper thread: it keeps the memory (a rare leak
                // beats a write into freed memory).
                why = "looking up " + endpoint.host + " took too long";
                return false;
            }
            // A lookup that was cancelled or had already finished falls through to read its final
            // status below.
            break;
        }
        const int wait = std::min(kSliceMs, MsUntil(deadline));
        timespec slice{wait / 1000, (wait % 1000) * 1'000'000L};
        ::gai_suspend(list, 1, &slice);
    }
    const int status = ::gai_error(&lookup->cb);
    if (status == 0) {
        // The result list moves to out, which frees it later; only the request block is deleted
        // here.
        out.list = lookup->cb.ar_result;
        delete lookup;
        return true;
    }
    // A cancelled lookup is reported as taking too long, the same wording as the case where it
    // cannot be cancelled.
    why = status == EAI_CANCELED ? "looking up " + endpoint.host + " took too long"
                                 : "cannot look up " + endpoint.host + ": " + gai_strerror(status);
    delete lookup;
    return false;
}

enum class Connect { kConnected, kRefused, kFailed, kCancelled };

// One attempt at one address, until it connects, fails, or the deadline passes.
Connect ConnectOnce(const addrinfo* address, Clock::time_point deadline, const QueryLimits& limits,
                    Fd& socket, std::string& why) {
    // The socket is non-blocking so that connect returns at once and the wait below can be sliced
    // and cancelled. Close-on-exec keeps the descriptor out of child processes.
    socket.Reset(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          address->ai_protocol));
    if (socket.Get() < 0) {
        why = std::string("no socket: ") + std::strerror(errno);
        return Connect::kFailed;
    }
    int error = 0;
    if (::connect(socket.Get(), address->ai_addr, address->ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            while (true) {
                if (Cancelled(limits))
                    return Connect::kCancelled;
                pollfd p{socket.Get(), POLLOUT, 0};
                const int left = MsUntil(deadline);
                // With no time left, poll still runs once with a zero timeout, so a connection
                // that has just completed is seen before the attempt fails.
                const int ready = ::poll(&p, 1, std::min(kSliceMs, left));
                if (ready < 0 && errno != EINTR) {
                    why = std::string("poll: ") + std::strerror(errno);
                    return Connect::kFailed;
                }
                if (ready > 0)
                    break;
                if (left == 0) {
                    why = "no connection in time";
                    return Connect::kFailed;
                }
            }
            // Writability only says the attempt ended; SO_ERROR gives its result, which is 0 when
            // connected or, for instance, ECONNREFUSED.
            socklen_t length = sizeof error;
            ::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length);
        }
    }
    if (error == 0)
        return Connect::kConnected;
    why = std::strerror(error);
    // A refusal is kept apart because ConnectToPrinter retries only refusals.
    return error == ECONNREFUSED ? Connect::kRefused : Connect::kFailed;
}

QueryResult Finish(QueryResult result, Clock::time_point start) {
    result.took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    return result;
}

QueryResult Failure(QueryOutcome outcome, std::string reason, Clock::time_point start) {
    QueryResult result;
    result.outcome = outcome;
    result.reason = std::move(reason);
    return Finish(std::move(result), start);
}

}  // namespace

std::optional<QueryEndpoint> EndpointOfDeviceUri(std::string_view uri) {
    constexpr std::string_view kScheme = "socket://";
    if (uri.size() < kScheme.size())
        return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(uri[i])) != kScheme[i])
            return std::nullopt;
    }
    std::string_view rest = uri.substr(kScheme.size());
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // user:password@ has no meaning for AppSocket; the host follows it.
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
        rest.remove_prefix(at + 1);
    QueryEndpoint endpoint;
    std::string_view port;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        endpoint.host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        // After the closing bracket, only ":PORT" or nothing is accepted.
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            port = rest.substr(1);
        }
    } else {
        const std::size_t colon = rest.find(':');
        endpoint.host = rest.substr(0, colon);
        if (colon != std::string_view::npos)
            port = rest.substr(colon + 1);
    }
    if (endpoint.host.empty())
        return std::nullopt;
    if (!port.empty()) {
        int value = 0;
        for (char c : port) {
            // Testing before each digit stops value from growing past int: "655360" fails at its
            // last digit, while "65536" ends the loop and fails the range check. Leading zeros are
            // accepted, so "09100" gives 9100, and port 0 is refused.
            if (c < '0' || c > '9' || value > 65535)
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535)
            return std::nullopt;
        endpoint.port = value;
    }
    return endpoint;
}

std::optional<QueryEndpoint> EndpointOfQueue(Spooler& spooler, const std::string& queue,
                                             std::string* whyNot) {
    std::string uri;
    std::string why;
    std::optional<QueryEndpoint> endpoint;
    if (!spooler.GetPrinterDeviceUri(queue, uri)) {
        why = "the spooler does not tell where " + queue + " is";
    } else if (!(endpoint = EndpointOfDeviceUri(uri))) {
        why = "the printer of " + queue + " is not on a socket:// link";
    }
    // why is empty when an endpoint was found, and whyNot is written either way.
    if (whyNot)
        *whyNot = why;
    return endpoint;
}

const char* QueryOutcomeKeyword(QueryOutcome outcome) {
    switch (outcome) {
        case QueryOutcome::kAnswered:
            return "answered";
        case QueryOutcome::kNotQueryable:
            return "not-socket";
        case QueryOutcome::kUnresolved:
            return "unresolved";
        case QueryOutcome::kRefused:
            return "refused";
        case QueryOutcome::kUnreachable:
            return "unreachable";
        case QueryOutcome::kTimedOut:
            return "timeout";
        case QueryOutcome::kNoAnswer:
            return "no-answer";
        case QueryOutcome::kTooLarge:
            return "too-large";
        case QueryOutcome::kMalformed:
            return "malformed";
        case QueryOutcome::kPrinterError:
            return "printer-error";
        case QueryOutcome::kCancelled:
            return "cancelled";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown";
}

std::string RandomQueryToken() {
    std::random_device random;  // /dev/urandom (or the CPU's generator) on Linux
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    // Four 32-bit draws of four hex digits each, lowest nibble first, give the 16 characters.
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = random();
        for (int j = 0; j < 4; ++j) {
            token += kDigits[word & 15];
            word >>= 4;
        }
    }
    return token;
}

namespace {

// One query on its way: the printer, the limits, and the clocks that bound it.
struct QueryRun {
    // These are held by reference and stay valid for the RunQuery call in which the run lives.
    const QueryEndpoint& endpoint;
    const QueryLimits& limits;
    Clock::time_point start;
    Clock::time_point end;
    std::string where;
    // The silence deadline: Heard pushes it to now plus the silence limit but never past end, so
    // the total limit also bounds every wait on it.
    Clock::time_point quietUntil;
    Fd socket;

    void Heard() { quietUntil = std::min(end, Clock::now() + limits.silence); }
    QueryResult Fail(QueryOutcome outcome, const std::string& why) const {
        return Failure(outcome, why, start);
    }
};

// Every address in turn, again and again while they refuse, until the connect limit.
std::optional<QueryResult> ConnectToPrinter(QueryRun& run) {
    // The connect limit counts from the start of the query and never reaches past its total end;
    // the name lookup shares this deadline.
    const Clock::time_point connectBy = std::min(run.end, run.start + run.limits.connect);
    Addresses addresses;
    std::string why;
    if (!Resolve(run.endpoint, connectBy, run.limits, addresses, why)) {
        return run.Fail(
            Cancelled(run.limits) ? QueryOutcome::kCancelled : QueryOutcome::kUnresolved, why);
    }
    // Set once any address refuses and kept across rounds; only then is the list tried again,
    // every 100 ms, until connectBy.
    bool refused = false;  // the printer is there: it refused (busy, or nothing listens)
    for (;;) {
        for (const addrinfo* a = addresses.list; a; a = a->ai_next) {
            switch (ConnectOnce(a, connectBy, run.limits, run.socket, why)) {
                case Connect::kConnected:
                    return std::nullopt;
                case Connect::kRefused:
                    refused = true;
                    break;
                case Connect::kFailed:
                    break;
                case Connect::kCancelled:
                    return run.Fail(QueryOutcome::kCancelled, "cancelled");
            }
        }
        if (Cancelled(run.limits))
            return run.Fail(QueryOutcome::kCancelled, "cancelled");
        // Example: with one address refusing and 3000 ms allowed, rounds run about every 100 ms
        // until connectBy and then end as kRefused. A round with no refusal ends at once as
        // kUnreachable, with why taken from the last address tried.
        if (MsUntil(connectBy) == 0 || !refused) {
            return run.Fail(refused ? QueryOutcome::kRefused : QueryOutcome::kUnreachable,
                            run.where + ": " + why);
        }
        std::this_thread::sleep_for(milliseconds(std::min(kRetryMs, MsUntil(connectBy))));
    }
}

// The job, then the end of what we send: the printer runs it and answers.
std::optional<QueryResult> SendJob(QueryRun& run, const std::string& job) {
    std::size_t sent = 0;
    // Starts the silence deadline, which until now held the start time.
    run.Heard();
    while (sent < job.size()) {
        if (Cancelled(run.limits))
            return run.Fail(QueryOutcome::kCancelled, "cancelled");
        pollfd p{run.socket.Get(), POLLOUT, 0};
        const int left = MsUntil(run.quietUntil);
        if (left == 0)
            return run.Fail(QueryOutcome::kTimedOut, run.where + " took no query");
        // A poll that times out or fails goes round again, back to the cancel and silence checks.
        if (::poll(&p, 1, std::min(kSliceMs, left)) <= 0)
            continue;
        const ssize_t n =
            ::send(run.socket.Get(), job.data() + sent, job.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            return run.Fail(QueryOutcome::kNoAnswer,
                            run.where + " closed the link: " + std::strerror(errno));
        }
        sent += static_cast<std::size_t>(n);
        // Each chunk the socket accepts counts as hearing from the printer, so a slow but moving
        // send is not timed out.
        run.Heard();
    }
    ::shutdown(run.socket.Get(), SHUT_WR);
    return std::nullopt;
}

// Reads until the answer's end line, the printer's close, or a limit; at most maxAnswer bytes.
std::optional<QueryResult> ReadAnswer(QueryRun& run, const std::string& token,
                                      std::size_t maxAnswer, std::string& answer) {
    // One 64 KiB receive buffer is reused for every read; answer grows by what each read returns.
    std::string buffer(64 * 1024, '\0');
    for (;;) {
        if (Cancelled(run.limits))
            return run.Fail(QueryOutcome::kCancelled, "cancelled");
        const int left = MsUntil(run.quietUntil);
        if (left == 0) {
            return run.Fail(QueryOutcome::kTimedOut,
                            run.where + (answer.empty() ? " did not answer in time"
                                                        : " stopped answering in the middle"));
        }
        pollfd p{run.socket.Get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, std::min(kSliceMs, left));
        if (ready < 0 && errno != EINTR)
            return run.Fail(QueryOutcome::kNoAnswer, std::string("poll: ") + std::strerror(errno));
        if (ready <= 0)
            continue;
        const ssize_t n = ::recv(run.socket.Get(), buffer.data(), buffer.size(), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // The printer ended the answer (a reset after a whole answer changes nothing: the
        // parser decides).
        if (n <= 0)
            return std::nullopt;
        const std::size_t before = answer.size();
        // Checked before appending: with maxAnswer 100 and 90 bytes held, a 20-byte read fails
        // rather than keeping 110 bytes.
        if (before + static_cast<std::size_t>(n) > maxAnswer) {
            return run.Fail(QueryOutcome::kTooLarge, run.where + " answered more than " +
                                                         std::to_string(maxAnswer) + " bytes");
        }
        answer.append(buffer.data(), static_cast<std::size_t>(n));
        // Every read restarts the silence wait, so a long answer is bounded by the total limit
        // rather than the silence limit.
        run.Heard();
        // A printer may keep the link open after the job: the end line is enough.
        if (AnswerHasEnd(answer, token, before))
            return std::nullopt;
    }
}

QueryResult ResultOf(const QueryRun& run, const QueryRequest& request, const std::string& token,
                     const std::string& answer) {
    QueryResult result;
    // The parser reads the whole collected answer with the same token that QueryJobText framed the
    // job with.
    result.answer = ParseQueryAnswer(request, token, answer);
    switch (result.answer.status) {
        case QueryAnswer::Status::kAnswered:
            result.outcome = QueryOutcome::kAnswered;
            break;
        case QueryAnswer::Status::kNoAnswer:
            result.outcome = QueryOutcome::kNoAnswer;
            result.reason = run.where + " gave no answer to the query (a one-way link?)";
            break;
        case QueryAnswer::Status::kMalformed:
            result.outcome = QueryOutcome::kMalformed;
            result.reason = run.where + ": " + result.answer.problem;
            break;
        case QueryAnswer::Status::kPrinterError:
            result.outcome = QueryOutcome::kPrinterError;
            result.reason = run.where + ": PostScript error " + result.answer.problem;
            break;
    }
    // took is measured here, after parsing, for every status alike.
    return Finish(std::move(result), run.start);
}

}  // namespace

QueryResult RunQuery(const QueryEndpoint& endpoint, const QueryRequest& request,
                     const QueryLimits& limits, const std::string& token) {
    const Clock::time_point start = Clock::now();
    // quietUntil starts at start and is used only once SendJob calls Heard.
    QueryRun run{endpoint,
                 limits,
                 start,
                 start + limits.total,
                 endpoint.host + ":" + std::to_string(endpoint.port),
                 start,
                 Fd()};
    std::string answer;
    // Each step returns a result only when the query ends there, and nullopt passes on to the next
    // step. The socket that ConnectToPrinter opens is used by the later steps and closed when run
    // ends.
    if (std::optional<QueryResult> failed = ConnectToPrinter(run))
        return *failed;
    if (std::optional<QueryResult> failed = SendJob(run, QueryJobText(request, token)))
        return *failed;
    if (std::optional<QueryResult> failed = ReadAnswer(run, token, MaxAnswerSize(request), answer))
        return *failed;
    return ResultOf(run, request, token, answer);
}

// The three query methods fill a QueryRequest and get a fresh random token on each call through
// RunQuery's default argument.
QueryResult PrinterQuery::List(Location location) const {
    QueryRequest request;
    request.kind = QueryKind::kList;
    request.location = location;
    return RunQuery(endpoint_, request, limits_);
}

QueryResult PrinterQuery::Size(Location location, const std::string& storeName) const {
    QueryRequest request;
    request.kind = QueryKind::kSize;
    request.location = location;
    request.name = storeName;
    return RunQuery(endpoint_, request, limits_);
}

QueryResult PrinterQuery::Bytes(Location location, const std::string& storeName,
                                std::int64_t maxBytes) const {
    QueryRequest request;
    request.kind = QueryKind::kBytes;
    request.location = location;
    request.name = storeName;
    request.maxBytes = maxBytes;
    return RunQuery(endpoint_, request, limits_);
}

const char* StoredVerdictKeyword(StoredVerdict verdict) {
    switch (verdict) {
        case StoredVerdict::kIdentical:
            return "identical";
        case StoredVerdict::kDiffers:
            return "differs";
        case StoredVerdict::kMissing:
            return "missing";
        case StoredVerdict::kUnverifiable:
            return "unverifiable";
    }
    // Gives the same keyword as kUnverifiable for a value outside the enumerators.
    return "unverifiable";
}

namespace {

Verification Unverifiable(const QueryResult& result) {
    Verification v;
    v.verdict = StoredVerdict::kUnverifiable;
    // For example "timeout: host:9100 did not answer in time"; an empty reason leaves just the
    // keyword.
    v.reason = std::string(QueryOutcomeKeyword(result.outcome)) +
               (result.reason.empty() ? "" : ": " + result.reason);
    return v;
}

}  // namespace

Verification VerifySize(const QueryResult& result, std::int64_t expectedSize) {
    if (!result.Answered())
        return Unverifiable(result);
    Verification v;
    // An answered query saying the file is absent gives kMissing, with printerSize left at -1.
    if (!result.answer.exists) {
        v.verdict = StoredVerdict::kMissing;
        return v;
    }
    v.printerSize = result.answer.size;
    v.verdict =
        result.answer.size == expectedSize ? StoredVerdict::kIdentical : StoredVerdict::kDiffers;
    return v;
}

Verification VerifyBytes(const QueryResult& result, std::string_view expected) {
    if (!result.Answered())
        return Unverifiable(result);
    Verification v;
    if (!result.answer.exists) {
        v.verdict = StoredVerdict::kMissing;
        return v;
    }
    v.printerSize = result.answer.size;
    // A size mismatch decides kDiffers before tooLarge is looked at.
    if (result.answer.size != static_cast<std::int64_t>(expected.size())) {
        v.verdict = StoredVerdict::kDiffers;  // no need to read a file of another size
    } else if (result.answer.tooLarge) {
        // verdict keeps its default kUnverifiable here, with this reason.
        v.reason = "too-large: the file is over the read-back limit";
    } else {
        v.verdict =
            result.answer.bytes == expected ? StoredVerdict::kIdentical : StoredVerdict::kDiffers;
    }
    return v;
}

Verification VerifyDeleted(const QueryResult& result) {
    if (!result.Answered())
        return Unverifiable(result);
    Verification v;
    // After a delete, a file still there gives kDiffers with its size, and an absent one gives
    // kMissing with -1.
    v.verdict = result.answer.exists ? StoredVerdict::kDiffers : StoredVerdict::kMissing;
    v.printerSize = result.answer.exists ? result.answer.size : -1;
    return v;
}

}  // namespace orv
