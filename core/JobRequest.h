#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/Location.h"

namespace orv {

// What is asked of the printer itself after a download or delete, where it can be asked
// (a queue on a two-way socket:// link, core/PrinterQuery): nothing, the stored file's size,
// or every byte of it. A delete checks, with size or bytes, that the file is gone.
enum class VerifyMode { kNone, kSize, kBytes };
// "none", "size", "bytes".
constexpr const char* VerifyModeName(VerifyMode mode) {
    return mode == VerifyMode::kSize ? "size" : mode == VerifyMode::kBytes ? "bytes" : "none";
}

// Turns a chunk of the body file into the bytes written for it (appended to `out`).
using ChunkEncoding =
    std::function<void(const unsigned char* data, std::size_t size, std::string& out)>;

// What a page hands to the print job channel: the bytes of a download (header pieces, body
// file with its encoding, trailer, follow-up pieces) or of a delete (one text).
struct JobRequest {
    QString printerName;
    std::string docName = "Color Profile";
    std::vector<std::string> headerPieces;
    QString bodyFile;
    // The body file's name as the file system spells it, when bodyFile's text cannot (a name
    // that is not UTF-8); empty: bodyFile's.
    QByteArray bodyPath;
    ChunkEncoding bodyEncoding;
    std::string trailer;
    std::vector<std::string> followUpPieces;
    // The job that removes what a transfer cut short on the printer left under its name: sent
    // when the transfer is given up after the printer began to receive it.
    std::string undoText;
    QString storeName;  // the name the file is stored under, quoted when it is undone
    std::string deleteText;
    QString shownName;  // the typed name quoted in the delete confirmation

    // Asking the printer afterwards: kNone (the default) sends no query at all.
    VerifyMode verify = VerifyMode::kNone;
    Location location = Location::Disk;  // the folder the file is stored in
    std::string storedName;              // its name there, bytes as in the jobs (the query's name)
};

}  // namespace orv
