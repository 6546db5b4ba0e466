/*
 * Inspects a file, or a buffer in memory, as an ICC profile and turns the result into Spanish text
 * lines or a JSON object. InspectIccProfile opens and checks the file, reads at most the
 * inspection limit and hands the bytes to InspectIccBytes. InspectIccBytes checks size and header
 * itself before LittleCMS opens the profile inside an InspectionContext, whose allocator counts
 * every block against a budget kept per thread. Both fill one IccProfileFacts, and the text
 * functions read only its status and fields, so one inspection can be printed in several forms.
 */
#include "core/IccProfile.h"

#include <fcntl.h>
#include <lcms2.h>
#include <lcms2_plugin.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/JsonText.h"

namespace orv {
namespace {

// --- LittleCMS with a memory ceiling ---------------------------------------------------------
// Every allocation of the context used for one inspection is counted against a budget, so a
// profile whose tags declare huge tables makes LittleCMS fail instead of taking the machine's
// memory. Each block carries its size in front of it.

struct MemoryBudget {
    // Bytes allocated through the handler under this budget and not yet freed; BudgetMalloc never
    // lets it pass limit.
    std::size_t used = 0;
    std::size_t limit = 0;
};
// The budget of the inspection running on this thread. The callbacks find it here rather than
// through the context argument they ignore, and while it is null nothing is counted.
thread_local MemoryBudget* tBudget = nullptr;

// The size sits at the start of a prefix as wide as the strictest fundamental alignment, so the
// pointer handed to LittleCMS keeps malloc's alignment.
constexpr std::size_t kBlockPrefix = alignof(std::max_align_t);

void* BudgetMalloc(cmsContext, cmsUInt32Number size) {
    MemoryBudget* budget = tBudget;
    // Written as limit minus used so the test cannot overflow; since used never exceeds limit, the
    // subtraction cannot wrap. For example, with limit 100 and used 90, a request for 20 is
    // refused.
    if (budget && size > budget->limit - budget->used) {
        return nullptr;
    }
    // The size is widened to size_t before the prefix is added, so the sum is taken in the wider
    // type.
    auto* block = static_cast<unsigned char*>(std::malloc(std::size_t{size} + kBlockPrefix));
    if (!block) {
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    if (budget) {
        budget->used += size;
    }
    return block + kBlockPrefix;
}

cmsUInt32Number BlockSize(void* p) {
    cmsUInt32Number size;
    std::memcpy(&size, static_cast<unsigned char*>(p) - kBlockPrefix, sizeof size);
    return size;
}

void BudgetFree(cmsContext, void* p) {
    if (!p) {
        return;
    }
    if (MemoryBudget* budget = tBudget) {
        // Clamped so used cannot wrap below zero when a block that was counted under another
        // budget, or under none, is freed while this one is installed.
        budget->used -= std::min<std::size_t>(BlockSize(p), budget->used);
    }
    std::free(static_cast<unsigned char*>(p) - kBlockPrefix);
}

// Always allocates a new block and copies the smaller of the old and new sizes, freeing the old
// block only afterwards. Both blocks count against the budget in between, so growing close to the
// ceiling fails. On failure null is returned and the old block stays valid; a null p acts as a
// plain allocation.
void* BudgetRealloc(cmsContext context, void* p, cmsUInt32Number size) {
    void* fresh = BudgetMalloc(context, size);
    if (fresh && p) {
        std::memcpy(fresh, p, std::min(BlockSize(p), size));
        BudgetFree(context, p);
    }
    return fresh;
}

// Installed as the error handler, so LittleCMS reports nothing itself; failures show only as null
// results.
void Silent(cmsContext, cmsUInt32Number, const char*) {}

// One LittleCMS context per inspection: its own allocator and a silent error log.
class InspectionContext {
public:
    // The budget is installed before the context is created, and the previous one is remembered,
    // so an inner inspection on the same thread hands the outer budget back when it ends.
    explicit InspectionContext(std::size_t budget) {
        budget_.limit = budget;
        previous_ = tBudget;
        tBudget = &budget_;
        // A memory-handler plugin passed at creation makes this context allocate through the
        // budgeted functions above.
        plugin_.base.Magic = cmsPluginMagicNumber;
        plugin_.base.ExpectedVersion = LCMS_VERSION;
        plugin_.base.Type = cmsPluginMemHandlerSig;
        plugin_.base.Next = nullptr;
        plugin_.MallocPtr = BudgetMalloc;
        plugin_.FreePtr = BudgetFree;
        plugin_.ReallocPtr = BudgetRealloc;
        // A null context leaves get() null, which InspectIccBytes reports as kCannotRead with
        // ENOMEM.
        context_ = cmsCreateContext(&plugin_, nullptr);
        if (context_) {
            cmsSetLogErrorHandlerTHR(context_, Silent);
        }
    }
    ~InspectionContext() {
        // The context is deleted while its own budget is still installed, so the blocks it frees
        // come off this budget; only then is the previous budget restored.
        if (context_) {
            cmsDeleteContext(context_);
        }
        tBudget = previous_;
    }
    InspectionContext(const InspectionContext&) = delete;
    InspectionContext& operator=(const InspectionContext&) = delete;

    cmsContext get() const { return context_; }

private:
    MemoryBudget budget_;
    MemoryBudget* previous_ = nullptr;
    cmsPluginMemHandler plugin_{};
    cmsContext context_ = nullptr;
};

// --- header ----------------------------------------------------------------------------------

std::uint32_t BigEndian32(const unsigned char* p) {
    // Reads four bytes, most significant first; the caller must make sure four bytes are there.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

// A signature as its four characters without trailing blanks ("RGB "), or in hex when it is
// not printable text.
std::string SignatureText(std::uint32_t signature) {
    // Any byte outside printable ASCII turns the whole signature into hex, so 0 gives
    // "0x00000000". Otherwise only trailing blanks are trimmed, and inner blanks stay.
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>(signature >> shift);
        if (c < 0x20 || c > 0x7E) {
            char hex[11];
            std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(signature));
            return hex;
        }
        text += static_cast<char>(c);
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

std::string VersionText(std::uint32_t encoded) {
    // The top byte is the major version and the next two nibbles are minor and fix. For example,
    // 0x04200000 gives "4.2" and 0x04310000 gives "4.3.1"; a zero fix is left out.
    const unsigned major = encoded >> 24;
    const unsigned minor = (encoded >> 20) & 0xF;
    const unsigned fix = (encoded >> 16) & 0xF;
    char text[16];
    if (fix) {
        std::snprintf(text, sizeof text, "%u.%u.%u", major, minor, fix);
    } else {
        std::snprintf(text, sizeof text, "%u.%u", major, minor);
    }
    return text;
}

constexpr std::uint32_t kProfileMagic = 0x61637370;  // 'acsp'

// Fills the header facts; false when the bytes do not start like a profile at all.
bool ReadHeader(const unsigned char* header, IccProfileFacts& facts) {
    // Only the magic at offset 36 is tested here. Callers make sure at least kIccHeaderSize bytes
    // are present, and they compare declaredSize with the real size themselves.
    if (BigEndian32(header + 36) != kProfileMagic) {
        return false;
    }
    facts.hasHeader = true;
    facts.declaredSize = BigEndian32(header);
    facts.version = VersionText(BigEndian32(header + 8));
    facts.deviceClass = SignatureText(BigEndian32(header + 12));
    facts.colourSpace = SignatureText(BigEndian32(header + 16));
    facts.connectionSpace = SignatureText(BigEndian32(header + 20));
    return true;
}

// --- description -----------------------------------------------------------------------------

constexpr std::size_t kDescriptionLimit = 200;  // characters kept for display

void AppendUtf8(std::string& out, char32_t c) {
    // Encodes by range in the usual UTF-8 way, so U+00E9 gives 0xC3 0xA9. DisplayText passes only
    // scalar values, having replaced surrogates and anything past U+10FFFF beforehand.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Text from a profile goes to tooltips and terminals: control characters become blanks,
// code points that are not characters become U+FFFD, blanks at the ends go.
std::string DisplayText(const wchar_t* text, std::size_t length) {
    std::string out;
    std::size_t kept = 0;
    // Stops at length, at the first NUL, or after kDescriptionLimit characters, whichever comes
    // first; the limit counts code points, not output bytes.
    for (std::size_t i = 0; i < length && text[i] != 0 && kept < kDescriptionLimit; ++i, ++kept) {
        // Read through the unsigned type, so with a 32-bit wchar_t a value with its top bit set
        // lands above U+10FFFF and becomes U+FFFD below.
        auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            c = U' ';
        } else if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    // Text that is all blanks, or empty, gives "". Otherwise leading blanks go first, then
    // trailing ones; a non-blank is known to remain, so find_last_not_of cannot return npos.
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    out.erase(0, first);
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

// The two-letter code, or "" when `code` is not two ASCII letters ("C", "POSIX").
std::string LetterCode(std::string_view code) {
    if (code.size() != 2 || !std::isalpha(static_cast<unsigned char>(code[0])) ||
        !std::isalpha(static_cast<unsigned char>(code[1]))) {
        return {};
    }
    return std::string(code);
}

std::string Description(cmsHPROFILE profile, std::string_view language, std::string_view country) {
    const auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(profile, cmsSigProfileDescriptionTag));
    if (!mlu) {
        return {};
    }
    // Codes are normalised to a lower-case language and an upper-case country, so "ES" and "es"
    // become "es" and "ES".
    std::string lang = LetterCode(language);
    std::string ctry = LetterCode(country);
    for (char& c : lang) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (char& c : ctry) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    char gotLanguage[3] = {}, gotCountry[3] = {};
    // The language actually returned is compared with the one asked for, so a translation in some
    // other language counts as no match. A missing or unusable language code goes straight to
    // English.
    if (lang.empty() ||
        !cmsMLUgetTranslation(mlu, lang.c_str(), ctry.empty() ? "  " : ctry.c_str(), gotLanguage,
                              gotCountry) ||
        lang != std::string_view(gotLanguage, strnlen(gotLanguage, 2))) {
        // No text in the user's language: English (LittleCMS falls back to the first text).
        lang = "en";
        ctry = "US";
    }
    // Reached only when the user's language matched with no country given; two blanks stand in for
    // the country, as in the lookup above.
    if (ctry.empty()) {
        ctry = "  ";
    }
    // The buffer is zero-filled with one spare slot and its size is passed in bytes. DisplayText
    // stops at its first NUL or after kDescriptionLimit characters.
    wchar_t text[kDescriptionLimit + 1] = {};
    cmsMLUgetWide(mlu, lang.c_str(), ctry.c_str(), text, sizeof text);
    return DisplayText(text, kDescriptionLimit);
}

// --- file ------------------------------------------------------------------------------------

bool ReadFully(int fd, unsigned char* into, std::size_t size, std::size_t& got) {
    // Returns true with got below size when end of file comes early. It returns false, with errno
    // from read, on any error but EINTR, which is retried.
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, into + got, size - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            break;  // the file got shorter since fstat
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Owns one descriptor and closes it on scope exit. A negative descriptor from a failed open is
// held but never closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool IccProfileFacts::IsKnownInvalid() const {
    // kValid, kTooLarge, kCannotRead and kNotRegularFile give false: the file is either valid or
    // was not fully examined.
    switch (status) {
        case kEmpty:
        case kShorterThanHeader:
        case kSizeMismatch:
        case kRefused:
            return true;
        default:
            return false;
    }
}

IccProfileFacts InspectIccBytes(const unsigned char* bytes, std::size_t size,
                                std::string_view language, std::string_view country) {
    IccProfileFacts facts;
    facts.fileSize = size;
    // Checks run cheapest first, and each ends the inspection with its own status: empty, shorter
    // than the header, no magic, declared size not equal to the real size, over the limit. Only a
    // buffer passing all of them reaches LittleCMS.
    if (size == 0) {
        facts.status = IccProfileFacts::kEmpty;
        return facts;
    }
    if (size < kIccHeaderSize) {
        facts.status = IccProfileFacts::kShorterThanHeader;
        return facts;
    }
    // The header's own size is checked before LittleCMS sees a byte: it bounds every offset
    // LittleCMS will follow, and a file cut short or padded is not the profile it claims.
    if (!ReadHeader(bytes, facts)) {
        facts.status = IccProfileFacts::kRefused;
        return facts;
    }
    if (facts.declaredSize != size) {
        facts.status = IccProfileFacts::kSizeMismatch;
        return facts;
    }
    // Tested after the size match, so kTooLarge always means a sane header. It also keeps size
    // within 32 bits for the cast below.
    if (size > kIccInspectionLimit) {
        facts.status = IccProfileFacts::kTooLarge;
        return facts;
    }

    // The ceiling is the file's size plus the fixed budget, so a 4,000-byte profile may use 4,000
    // bytes plus 16 MiB.
    InspectionContext context(size + kIccMemoryBudget);
    if (!context.get()) {
        facts.status = IccProfileFacts::kCannotRead;
        facts.error = ENOMEM;
        return facts;
    }
    cmsHPROFILE profile =
        cmsOpenProfileFromMemTHR(context.get(), bytes, static_cast<cmsUInt32Number>(size));
    if (!profile) {
        facts.status = IccProfileFacts::kRefused;
        return facts;
    }
    // The header strings are replaced with the values LittleCMS reports; declaredSize and
    // hasHeader keep what ReadHeader set.
    facts.status = IccProfileFacts::kValid;
    facts.deviceClass = SignatureText(cmsGetDeviceClass(profile));
    facts.colourSpace = SignatureText(cmsGetColorSpace(profile));
    facts.connectionSpace = SignatureText(cmsGetPCS(profile));
    facts.version = VersionText(cmsGetEncodedICCversion(profile));
    facts.description = Description(profile, language, country);
    // Closed while the context, and so its budget, still exists, so the profile's blocks are freed
    // through the counted handler.
    cmsCloseProfile(profile);
    return facts;
}

IccProfileFacts InspectIccProfile(const std::string& path, std::string_view language,
                                  std::string_view country) {
    // status starts as kCannotRead, so every early return below that sets only error reports an
    // unreadable file.
    IccProfileFacts facts;
    // Without O_NONBLOCK, opening a FIFO waits for a writer; a device is never read.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        // errno comes from whichever of open or fstat failed.
        facts.error = errno;
        return facts;
    }
    if (!S_ISREG(st.st_mode)) {
        facts.status = IccProfileFacts::kNotRegularFile;
        return facts;
    }
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    // A file over the limit is judged by its header alone.
    const std::size_t wanted =
        fileSize > kIccInspectionLimit ? kIccHeaderSize : static_cast<std::size_t>(fileSize);
    // At least one byte is allocated, so an empty file still gets a buffer.
    auto bytes = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(wanted, 1));
    std::size_t got = 0;
    if (!ReadFully(fd.get(), bytes.get(), wanted, got)) {
        facts.error = errno;
        return facts;
    }
    if (fileSize <= kIccInspectionLimit) {
        // got is passed rather than the stat size, so a file that shrank since fstat is judged on
        // what was actually read, and fileSize becomes got.
        return InspectIccBytes(bytes.get(), got, language, country);
    }
    // For an oversized file the header alone is judged, in the same order as InspectIccBytes: a
    // short read or missing magic is kRefused, a declared size other than the stat size is
    // kSizeMismatch, and only a sane header earns kTooLarge.
    facts.fileSize = fileSize;
    if (got < kIccHeaderSize || !ReadHeader(bytes.get(), facts)) {
        facts.status = IccProfileFacts::kRefused;
    } else if (facts.declaredSize != fileSize) {
        facts.status = IccProfileFacts::kSizeMismatch;
    } else {
        facts.status = IccProfileFacts::kTooLarge;
    }
    return facts;
}

// --- text ------------------------------------------------------------------------------------

namespace {

// Pairs each known device class signature with its Spanish display name and the English keyword
// used in JSON; FindClass matches the signature text exactly.
struct ClassName {
    const char* signature;
    const char* spanish;
    const char* keyword;
};
constexpr ClassName kClassNames[] = {
    {"scnr", "entrada", "input"},
    {"mntr", "pantalla", "display"},
    {"prtr", "salida", "output"},
    {"link", "enlace de dispositivos", "device link"},
    {"abst", "abstracto", "abstract"},
    {"spac", "espacio de color", "colour space"},
    {"nmcl", "color con nombre", "named colour"},
};

const ClassName* FindClass(std::string_view signature) {
    for (const ClassName& c : kClassNames) {
        if (signature == c.signature) {
            return &c;
        }
    }
    return nullptr;
}

std::string Reason(const IccProfileFacts& facts) {
    // Gives one Spanish sentence per status, used after the prefix StatusLine chooses and as the
    // JSON reason; kCannotRead quotes strerror of the stored errno.
    switch (facts.status) {
        case IccProfileFacts::kValid:
            return {};
        case IccProfileFacts::kTooLarge:
            return "el archivo tiene más de 64 MB y no se ha examinado";
        case IccProfileFacts::kCannotRead:
            return std::string("no se puede leer el archivo (") + std::strerror(facts.error) + ")";
        case IccProfileFacts::kNotRegularFile:
            return "no es un archivo normal";
        case IccProfileFacts::kEmpty:
            return "el archivo está vacío";
        case IccProfileFacts::kShorterThanHeader:
            return "el archivo es más corto que la cabecera de un perfil";
        case IccProfileFacts::kSizeMismatch:
            // For example, a header declaring 1000 bytes in a 998-byte file gives "la cabecera
            // declara 1000 bytes y el archivo tiene 998".
            return "la cabecera declara " + std::to_string(facts.declaredSize) +
                   " bytes y el archivo tiene " + std::to_string(facts.fileSize);
        case IccProfileFacts::kRefused:
            return "LittleCMS no lo reconoce como perfil ICC";
    }
    return {};
}

// Stable English keywords for the JSON status member, one per status; a value outside the enum
// gives "".
const char* StatusKeyword(IccProfileFacts::Status status) {
    switch (status) {
        case IccProfileFacts::kValid:
            return "valid";
        case IccProfileFacts::kTooLarge:
            return "too-large";
        case IccProfileFacts::kCannotRead:
            return "cannot-read";
        case IccProfileFacts::kNotRegularFile:
            return "not-regular-file";
        case IccProfileFacts::kEmpty:
            return "empty";
        case IccProfileFacts::kShorterThanHeader:
            return "shorter-than-header";
        case IccProfileFacts::kSizeMismatch:
            return "size-mismatch";
        case IccProfileFacts::kRefused:
            return "refused";
    }
    return "";
}

std::string StatusLine(const IccProfileFacts& facts) {
    // Files that were not examined (too large, unreadable, not a regular file) get one prefix, and
    // every other failure is stated as not being a valid profile.
    if (facts.status == IccProfileFacts::kTooLarge) {
        return "Sin examinar: " + Reason(facts);
    }
    if (facts.status == IccProfileFacts::kCannotRead ||
        facts.status == IccProfileFacts::kNotRegularFile) {
        return "Sin examinar: " + Reason(facts);
    }
    return "No es un perfil ICC válido: " + Reason(facts);
}

std::string ClassLine(const IccProfileFacts& facts) {
    return "Clase: " + DeviceClassName(facts.deviceClass) + " (" + facts.deviceClass + ")";
}

}  // namespace

std::string DeviceClassName(std::string_view signature) {
    const ClassName* c = FindClass(signature);
    return c ? c->spanish : "desconocida";
}

std::string DeviceClassKeyword(std::string_view signature) {
    const ClassName* c = FindClass(signature);
    return c ? c->keyword : "unknown";
}

std::vector<std::string> IccSummaryLines(const IccProfileFacts& facts) {
    // An invalid file gets only its status line, even when its header was read.
    if (!facts.IsValid()) {
        return {StatusLine(facts)};
    }
    return {"Descripción: " + (facts.description.empty() ? "(ninguna)" : facts.description),
            ClassLine(facts), "Espacio de color: " + facts.colourSpace};
}

std::vector<std::string> IccFactLines(const IccProfileFacts& facts) {
    std::vector<std::string> lines;
    if (facts.IsValid()) {
        lines = IccSummaryLines(facts);
        lines.push_back("Espacio de conexión: " + facts.connectionSpace);
        lines.push_back("Versión ICC: " + facts.version);
    } else {
        lines.push_back(StatusLine(facts));
        // When the header was read, as with kSizeMismatch or kTooLarge, its facts follow the
        // status line of an invalid file.
        if (facts.hasHeader) {
            lines.push_back(ClassLine(facts));
            lines.push_back("Espacio de color: " + facts.colourSpace);
            lines.push_back("Espacio de conexión: " + facts.connectionSpace);
            lines.push_back("Versión ICC: " + facts.version);
        }
    }
    if (facts.hasHeader) {
        lines.push_back("Tamaño declarado: " + std::to_string(facts.declaredSize) + " bytes");
    }
    // The file size is left out for these two statuses, because fileSize is never filled when the
    // file was not read.
    if (facts.status != IccProfileFacts::kCannotRead &&
        facts.status != IccProfileFacts::kNotRegularFile) {
        lines.push_back("Tamaño del archivo: " + std::to_string(facts.fileSize) + " bytes");
    }
    return lines;
}

std::string IccFactsJson(const IccProfileFacts& facts, std::string_view file) {
    std::string out = "{";
    // Adds a comma before every key but the first; out holds more than "{" once any member has
    // been written.
    auto key = [&out](const char* name) {
        if (out.size() > 1) {
            out += ',';
        }
        out += JsonQuoted(name);
        out += ':';
    };
    if (!file.empty()) {
        key("file");
        out += JsonQuoted(file);
    }
    key("valid");
    out += facts.IsValid() ? "true" : "false";
    key("status");
    out += JsonQuoted(StatusKeyword(facts.status));
    // Exactly one of reason and description appears, depending on validity.
    if (!facts.IsValid()) {
        key("reason");
        out += JsonQuoted(Reason(facts));
    }
    if (facts.IsValid()) {
        key("description");
        out += JsonQuoted(facts.description);
    }
    // Header members appear whenever a header was read, valid or not, with class as the English
    // keyword and class_signature as the raw signature text.
    if (facts.hasHeader) {
        key("class");
        out += JsonQuoted(DeviceClassKeyword(facts.deviceClass));
        key("class_signature");
        out += JsonQuoted(facts.deviceClass);
        key("colour_space");
        out += JsonQuoted(facts.colourSpace);
        key("connection_space");
        out += JsonQuoted(facts.connectionSpace);
        key("version");
        out += JsonQuoted(facts.version);
        key("declared_size");
        out += std::to_string(facts.declaredSize);
    }
    if (facts.status != IccProfileFacts::kCannotRead &&
        facts.status != IccProfileFacts::kNotRegularFile) {
        key("file_size");
        out += std::to_string(facts.fileSize);
    }
    out += '}';
    return out;
}

}  // namespace orv
