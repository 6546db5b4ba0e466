#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/Location.h"

// The bytes of the transfer, registration and delete jobs. Plain values in, bytes out: nothing
// here talks to a printer, a file or the window system.
namespace orv {

// A backslash before every '\', '(' and ')', and control bytes (below 0x20, and 0x7F) as
// three-digit octal escapes, so any name stays one PostScript string of exactly its bytes.
std::string EscapePostScriptName(std::string_view name);

// Transfer job: header (string 104), the call line, the file as hex text, the trailer.
std::string_view TransferHeader();  // string 104, sent as stored
std::string TransferCallLine(Location location, std::string_view storeName);
std::string_view TransferTrailer();

// Upper-case hex, two characters per byte, high nibble first, no separators. `out` takes
// exactly 2 * n bytes; nothing is terminated.
void EncodeHex(const unsigned char* in, std::size_t n, char* out);
std::string EncodeHex(std::string_view bytes);

// Registration job: header (string 103), then the registration text with its closing line.
std::string_view RegistrationHeader();  // string 103
std::string RegistrationText(Location location, std::string_view storeName);

// Delete job in one piece: header (string 156), the unregistration and file deletion for the
// location, the job end.
std::string_view DeleteHeader();  // string 156
std::string DeleteText(Location location, std::string_view storeName);

}  // namespace orv
