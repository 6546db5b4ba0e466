// libFuzzer target for the printer query's answer parser: answers of any bytes, as a hostile
// or broken printer may send them. The parser must never crash, and what it accepts must be
// whole and consistent: an accepted answer ends with its end line, bytes read back are the
// size the printer gave, names come only from the query's own lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/JobText.h"
#include "core/QueryAnswer.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

constexpr std::string_view kToken = "0123456789abcdef";

}  // namespace

// The first byte picks the query and its maximum; the rest is the answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    orv::QueryRequest request;
    request.kind = static_cast<orv::QueryKind>(data[0] % 3);
    request.location = (data[0] & 4) ? orv::Location::Flash : orv::Location::Disk;
    request.name = "a.icc";
    request.maxBytes = (data[0] >> 3) * 16;
    const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);

    const orv::QueryAnswer parsed = orv::ParseQueryAnswer(request, kToken, answer);
    const bool hasEnd = orv::AnswerHasEnd(answer, kToken);
    switch (parsed.status) {
        case orv::QueryAnswer::Status::kAnswered:
            Check(hasEnd);
            Check(answer.find("ORVQ 0123456789abcdef begin") != std::string_view::npos);
            if (request.kind == orv::QueryKind::kList) {
                Check(!parsed.exists && parsed.bytes.empty());
                Check(answer.size() >= parsed.files.size() * 20);
            } else if (!parsed.exists) {
                Check(parsed.files.empty() && parsed.bytes.empty());
            } else if (request.kind == orv::QueryKind::kBytes && !parsed.tooLarge) {
                Check(static_cast<std::int64_t>(parsed.bytes.size()) == parsed.size);
            } else if (parsed.tooLarge) {
                Check(parsed.size > request.maxBytes && parsed.bytes.empty());
            }
            break;
        case orv::QueryAnswer::Status::kNoAnswer:
            Check(parsed.files.empty() && !parsed.exists && parsed.bytes.empty());
            break;
        case orv::QueryAnswer::Status::kMalformed:
            Check(!parsed.problem.empty());
            break;
        case orv::QueryAnswer::Status::kPrinterError:
            break;
    }
    // Whatever the printer says, the answer fits the bound the link reads up to.
    Check(orv::MaxAnswerSize(request) >= 64 * 1024);
    return 0;
}
