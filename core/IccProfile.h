#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a file says about itself as an ICC profile, read with LittleCMS. Nothing here knows a
// window: the profile page shows the facts as a tooltip, a command line can print them.
namespace orv {

// Files larger than this are not read for inspection: only their header is looked at.
inline constexpr std::uint64_t kIccInspectionLimit = 64u << 20;
// What LittleCMS may allocate while a file is inspected, beyond its own copy of the file: a
// tag that declares millions of entries makes it fail instead of taking the memory.
inline constexpr std::size_t kIccMemoryBudget = 16u << 20;
// The fixed header that starts every profile.
inline constexpr std::size_t kIccHeaderSize = 128;

struct IccProfileFacts {
    enum Status {
        kValid,           // LittleCMS opened it and its header gives the file's own size
        kTooLarge,        // header looks sane, but the file is over the inspection limit
        kCannotRead,      // open or read failed (`error` holds errno)
        kNotRegularFile,  // a FIFO, device, socket or folder: not read at all
        kEmpty,           // zero bytes
        kShorterThanHeader,
        kSizeMismatch,  // the header declares another size than the file has
        kRefused,       // LittleCMS cannot open it as a profile
    };
    Status status = kCannotRead;
    int error = 0;
    bool hasHeader = false;       // the fields below up to declaredSize come from a header
    std::string description;      // UTF-8, control characters removed; "" when none
    std::string deviceClass;      // signature as text, e.g. "mntr"
    std::string colourSpace;      // e.g. "RGB", "CMYK", "Lab"
    std::string connectionSpace;  // "XYZ" or "Lab"
    std::string version;          // e.g. "2.1", "4.2"
    std::uint32_t declaredSize = 0;
    std::uint64_t fileSize = 0;

    bool IsValid() const { return status == kValid; }
    // The file was read and is not a profile (as opposed to unreadable or not inspected).
    bool IsKnownInvalid() const;
};

// Reads the profile at `path`. Only regular files are read (opened without blocking, then
// checked), at most kIccInspectionLimit bytes; `language` and `country` ("es", "ES") choose
// the description's translation, English when the profile has none in that language.
IccProfileFacts InspectIccProfile(const std::string& path, std::string_view language,
                                  std::string_view country);

// The same for a whole file already in memory: `bytes` are all of it.
IccProfileFacts InspectIccBytes(const unsigned char* bytes, std::size_t size,
                                std::string_view language, std::string_view country);

// Names of a device class signature in Spanish ("pantalla") and English ("display").
std::string DeviceClassName(std::string_view signature);
std::string DeviceClassKeyword(std::string_view signature);

// Description, class and colour space, or why the file is not a valid profile: the three
// lines (or one) a tooltip shows.
std::vector<std::string> IccSummaryLines(const IccProfileFacts& facts);
// Every fact, one "Name: value" line each, in Spanish.
std::vector<std::string> IccFactLines(const IccProfileFacts& facts);
// The facts as one JSON object (UTF-8); `file`, when not empty, is included as "file".
std::string IccFactsJson(const IccProfileFacts& facts, std::string_view file = {});

}  // namespace orv
