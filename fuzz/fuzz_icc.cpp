// libFuzzer target for the profile reader: the fuzzed bytes are a whole profile file in memory,
// read by the same function that reads a chosen file. Besides what the sanitizers catch, it
// checks what holds for every input: a valid profile declares its own size, every text is
// UTF-8 without control characters, and the JSON object is closed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/IccProfile.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

// Well-formed UTF-8 with no control characters (C0, DEL, C1).
bool CleanUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        if (n == 0 || i + n > text.size())
            return false;
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (d & 0x3F);
        }
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp < 0xE000))
            return false;
        i += n;
    }
    return true;
}

void InspectAndCheck(const std::uint8_t* data, std::size_t size, bool english) {
    const orv::IccProfileFacts facts =
        orv::InspectIccBytes(data, size, english ? "en" : "es", english ? "US" : "ES");

    Check(facts.fileSize == size);
    if (facts.IsValid()) {
        Check(facts.hasHeader && facts.declaredSize == size && size >= orv::kIccHeaderSize);
        Check(!facts.deviceClass.empty() && !facts.colourSpace.empty());
    }
    Check(facts.IsValid() || facts.description.empty());
    Check(facts.IsValid() != facts.IsKnownInvalid());
    Check(CleanUtf8(facts.description) && facts.description.size() <= 4 * 200);

    const auto summary = orv::IccSummaryLines(facts);
    Check(summary.size() == (facts.IsValid() ? 3u : 1u));
    for (const std::string& line : orv::IccFactLines(facts))
        Check(!line.empty() && CleanUtf8(line));
    const std::string json = orv::IccFactsJson(facts, "f.icc");
    Check(json.front() == '{' && json.back() == '}' && CleanUtf8(json));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool english = size > 0 && (data[size - 1] & 1);
    InspectAndCheck(data, size, english);
    // Most mutations change the length, which the size check refuses before LittleCMS sees
    // the bytes; the same bytes with the header's size made true reach LittleCMS.
    if (size >= orv::kIccHeaderSize) {
        std::vector<std::uint8_t> fixed(data, data + size);
        for (int i = 0; i < 4; ++i)
            fixed[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
        InspectAndCheck(fixed.data(), size, english);
    }
    return 0;
}
