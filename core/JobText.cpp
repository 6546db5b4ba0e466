/*
 * Builds the exact bytes of the transfer, registration and delete jobs from fixed PJL and
 * PostScript texts. Every text that names the file is a format: FormatName and DeleteText escape
 * the store name with EscapePostScriptName, then AppendFormatted puts it in place of each "%s". A
 * transfer is sent as TransferHeader, then TransferCallLine, then the body as EncodeHex text, then
 * TransferTrailer. The df procedure defined in the header reads that hex through ASCIIHexDecode
 * into the named file. Nothing is shared between calls but constant tables, so the functions can
 * be called in any order and from any thread.
 */
#include "core/JobText.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv {

namespace {

// The job texts are kept as printf formats ("%%" for a percent sign, "%s" for the store name)
// and expanded by AppendFormatted, so a name holding '%' is never read as a conversion.
constexpr std::string_view kTransferHeader =
    "\x1b%-12345X@PJL\r\n"
    "@PJL SET JOBNAME = \"Download File\"\r\n"
    "@PJL SET USERNAME = \"Orvanta\"\r\n"
    "@PJL ENTER LANGUAGE = POSTSCRIPT\r\n"
    "/df {\n"
    "  /destf exch (w) file def\n"
    "  /buf 512 string def\n"
    "  currentfile /ASCIIHexDecode filter\n"
    "  {\n"
    "    dup\n"
    "    buf readstring {\n"
    "      destf exch writestring\n"
    "    } {\n"
    "      dup length 0 gt {destf exch writestring} {pop} ifelse\n"
    "      destf closefile\n"
    "      exit\n"
    "    } ifelse\n"
    "  } loop\n"
    "} bind def\n";

// Unlike the transfer and delete headers, it sets no job or user name and only switches the
// printer to PostScript.
constexpr std::string_view kRegistrationHeader =
    "\x1b%-12345X@PJL\r\n"
    "@PJL ENTER LANGUAGE = POSTSCRIPT\r\n";

constexpr std::string_view kDeleteHeader =
    "\x1b%-12345X@PJL\r\n"
    "@PJL SET JOBNAME = \"Delete Profile\"\r\n"
    "@PJL SET USERNAME = \"Orvanta\"\r\n"
    "@PJL ENTER LANGUAGE = POSTSCRIPT\r\n";

// After expansion each "%%" is one '%'. For the store name "a(b" this gives
// "(%disk0%Downloaded_Profiles/a\(b) df", and df writes the hex that follows into that file.
constexpr std::string_view kDiskCallFormat = "(%%disk0%%Downloaded_Profiles/%s) df\n";
// TransferCallLine picks this line for every location but Disk, so Flash and Memory files are both
// written under Profiles.
constexpr std::string_view kProfilesCallFormat = "(%%disk0%%Profiles/%s) df\n";

// The leading '>' is the end-of-data mark for ASCIIHexDecode, which ends df's read loop before the
// job end follows.
constexpr std::string_view kTransferTrailer = ">\r\n\x1b%-12345X@PJL EOJ\n\x1b%-12345X";

// The register call runs only when statusdict knows cms_registerprofile, and "stopped pop"
// discards any error, so a printer without it still finishes the job.
constexpr std::string_view kDiskRegistrationFormat =
    "{\n"
    "    //statusdict /cms_registerprofile known {\n"
    "    (%%disk0%%Downloaded_Profiles/%s) //statusdict /cms_registerprofile get exec}if\n"
    "}stopped pop";

// "stopped" leaves true when the %disk2% attempt raises an error, and only then does the trailing
// "if" run the same registration for %disk0%. Both "%s" take the same escaped name.
constexpr std::string_view kFlashRegistrationFormat =
    "{\n"
    "    //statusdict /cms_registerprofile known\n"
    "    {\n"
    "        (%%disk2%%Profiles/%s) //statusdict /cms_registerprofile get exec\n"
    "    }if\n"
    "}stopped\n"
    "{\n"
    "    {\n"
    "        //statusdict /cms_registerprofile known\n"
    "        {\n"
    "            (%%disk0%%Profiles/%s) //statusdict /cms_registerprofile get exec\n"
    "        }if\n"
    "    }stopped pop\n"
    "}if";

// Only the job separator follows the registration, with no "@PJL EOJ", unlike the transfer and
// delete endings.
constexpr std::string_view kRegistrationClosing = "\n\x1b%-12345X";

// In DeleteText the profile is unregistered before its file is deleted, and each step is wrapped
// in its own "stopped pop" so a failure of one does not stop the other.
constexpr std::string_view kDiskUnregistrationFormat =
    "{\n"
    "    //statusdict /cms_unregisterprofile known {\n"
    "    (%%disk0%%Downloaded_Profiles/%s) //statusdict /cms_unregisterprofile get exec}if\n"
    "}stopped pop\n";

// It has no final newline: kDeleteJobEnd supplies it.
constexpr std::string_view kDiskDeletionFormat =
    "{\n"
    "    (%%disk0%%Downloaded_Profiles/%s) deletefile\n"
    "}stopped pop";

constexpr std::string_view kFlashUnregistrationFormat =
    "{\n"
    "    //statusdict /cms_unregisterprofile known\n"
    "    {\n"
    "        (%%disk2%%Profiles/%s) //statusdict /cms_unregisterprofile get exec\n"
    "    }if\n"
    "}stopped\n"
    "{\n"
    "    {\n"
    "        //statusdict /cms_unregisterprofile known\n"
    "        {\n"
    "            (%%disk0%%Profiles/%s) //statusdict /cms_unregisterprofile get exec\n"
    "        }if\n"
    "    }stopped pop\n"
    "}if\n";

constexpr std::string_view kFlashDeletionFormat =
    "{\n"
    "    (%%disk0%%Profiles/%s) deletefile\n"
    "}stopped pop";

constexpr std::string_view kDeleteJobEnd = "\n\x1b%-12345X@PJL EOJ\n\x1b%-12345X";

// Expands a format whose only conversions are "%%" and "%s"; every "%s" takes the escaped name.
void AppendFormatted(std::string& out, std::string_view format, std::string_view escapedName) {
    // A '%' that is the last character, or that is followed by anything but '%' or 's', is copied
    // as it is. For example "%%disk0%%X/%s" with the name "p" gives "%disk0%X/p".
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's') {
                out += escapedName;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
}

std::string FormatName(std::string_view format, std::string_view storeName) {
    std::string out;
    AppendFormatted(out, format, EscapePostScriptName(storeName));
    return out;
}

// Byte b's two digits sit at 2*b and 2*b+1. For 0xA7 (167) these are indexes 334 and 335, holding
// 'A' and '7'.
constexpr std::array<char, 512> MakeHexPairs() {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::array<char, 512> pairs{};
    for (int b = 0; b < 256; ++b) {
        pairs[2 * b] = kDigits[b >> 4];
        pairs[2 * b + 1] = kDigits[b & 0x0F];
    }
    return pairs;
}

constexpr std::array<char, 512> kHexPairs = MakeHexPairs();

}  // namespace

// The reserve covers the unescaped length only, because most names grow little. Bytes 0x80 and
// above pass through raw, so a UTF-8 name keeps its bytes.
std::string EscapePostScriptName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // A Linux file name may hold control bytes. Raw, a CR would reach the printer as
            // LF and an ESC could start the job separator "ESC%-12345X" in the middle of
            // the job; as an octal escape each stays one byte of the name.
            out += '\\';
            // The three octal digits hold the top two bits, then the middle three, then the low
            // three. ESC (27) becomes "\033", CR (13) "\015" and 0x7F (127) "\177".
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
            continue;
        }
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string_view TransferHeader() {
    return kTransferHeader;
}

std::string TransferCallLine(Location location, std::string_view storeName) {
    return FormatName(location == Location::Disk ? kDiskCallFormat : kProfilesCallFormat,
                      storeName);
}

std::string_view TransferTrailer() {
    return kTransferTrailer;
}

// Every path writes pair i at out + 2*i, so the three loops can share one output and each one
// resumes where the previous one stopped.
void EncodeHex(const unsigned char* in, std::size_t n, char* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // 16 bytes at a time: each nibble n becomes '0' + n, plus 7 more when n > 9 ('A'..'F').
    const __m128i lowNibble = _mm_set1_epi8(0x0F);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0');
    // 'A' - '0' - 10 is 7. For nibble 12: 12 + '0' is 60, and because 12 > 9, adding 7 gives 67,
    // which is 'C'. The signed compare is sound because nibbles are only 0..15.
    const __m128i letterGap = _mm_set1_epi8('A' - '0' - 10);
    const auto toDigits = [&](__m128i nibbles) {
        const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, nine), letterGap);
        return _mm_add_epi8(_mm_add_epi8(nibbles, zero), letters);
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // The 16-bit shift lets bits of the neighbouring byte into each byte's top half. The mask
        // with 0x0F removes them, leaving the high nibble.
        const __m128i high = toDigits(_mm_and_si128(_mm_srli_epi16(bytes, 4), lowNibble));
        const __m128i low = toDigits(_mm_and_si128(bytes, lowNibble));
        // Interleaving high with low puts each byte's high digit first. The 16 input bytes become
        // 32 characters in two stores.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16),
                         _mm_unpackhi_epi8(high, low));
    }
#endif
    // Four bytes become one 8-byte store: the table pairs are gathered into a word first.
    for (; i + 4 <= n; i += 4) {
        // The four 2-byte pairs are gathered in a local word so that the output receives one
        // 8-byte copy.
        char word[8];
        std::memcpy(word + 0, &kHexPairs[2 * in[i + 0]], 2);
        std::memcpy(word + 2, &kHexPairs[2 * in[i + 1]], 2);
        std::memcpy(word + 4, &kHexPairs[2 * in[i + 2]], 2);
        std::memcpy(word + 6, &kHexPairs[2 * in[i + 3]], 2);
        std::memcpy(out + 2 * i, word, 8);
    }
    // Whatever is left after the wider loops, at most three bytes or fewer than 16 without SSE2,
    // is written one pair at a time.
    for (; i < n; ++i) {
        std::memcpy(out + 2 * i, &kHexPairs[2 * in[i]], 2);
    }
}

std::string EncodeHex(std::string_view bytes) {
    // An empty input gives an empty string, because nothing is written.
    std::string out(2 * bytes.size(), '\0');
    EncodeHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
    return out;
}

std::string_view RegistrationHeader() {
    return kRegistrationHeader;
}

// A Memory location gets neither format, so its text is the closing alone and no registration is
// asked for.
std::string RegistrationText(Location location, std::string_view storeName) {
    std::string out;
    if (location == Location::Disk) {
        out = FormatName(kDiskRegistrationFormat, storeName);
    } else if (location == Location::Flash) {
        out = FormatName(kFlashRegistrationFormat, storeName);
    }
    out += kRegistrationClosing;
    return out;
}

std::string_view DeleteHeader() {
    return kDeleteHeader;
}

// The delete job carries its own header, while the registration text is sent after
// RegistrationHeader. The name is escaped once and used in both steps. A Memory location yields
// only the header and the job end.
std::string DeleteText(Location location, std::string_view storeName) {
    std::string out(kDeleteHeader);
    const std::string name = EscapePostScriptName(storeName);
    if (location == Location::Disk) {
        AppendFormatted(out, kDiskUnregistrationFormat, name);
        AppendFormatted(out, kDiskDeletionFormat, name);
    } else if (location == Location::Flash) {
        AppendFormatted(out, kFlashUnregistrationFormat, name);
        AppendFormatted(out, kFlashDeletionFormat, name);
    }
    out += kDeleteJobEnd;
    return out;
}

}  // namespace orv
