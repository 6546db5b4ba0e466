/*
 * Builds the two job requests the profile page hands to the print job channel. A download is a
 * transfer job (header, call line, the file as hexadecimal text, trailer) with a registration job
 * as its follow-up, and it carries the delete text that undoes it. A delete is a single job
 * holding only its delete text.
 */
#include "core/DownloadRequest.h"

#include "core/JobText.h"

namespace orv {

JobRequest MakeDownloadRequest(const QString& printer, Location location,
                               const std::string& storeName, const QString& filePath) {
    JobRequest request;
    request.printerName = printer;
    request.docName = "Color Profile";
    request.headerPieces = {std::string(TransferHeader()), TransferCallLine(location, storeName)};
    request.bodyFile = filePath;
    // Each chunk of the file is appended as two hex characters per byte: out grows first and
    // EncodeHex writes into the new tail, keeping what is already there. For example, 3 bytes
    // after 10 characters make out 16 characters long.
    request.bodyEncoding = [](const unsigned char* data, std::size_t size, std::string& out) {
        const std::size_t start = out.size();
        out.resize(start + 2 * size);
        EncodeHex(data, size, out.data() + start);
    };
    request.trailer = std::string(TransferTrailer());
    request.followUpPieces = {std::string(RegistrationHeader()),
                              RegistrationText(location, storeName)};
    // Memory stores under the flash folder; its delete text is the flash one.
    request.undoText =
        DeleteText(location == Location::Memory ? Location::Flash : location, storeName);
    request.storeName = QString::fromStdString(storeName);
    request.location = location;
    request.storedName = storeName;
    return request;
}

JobRequest MakeDeleteRequest(const QString& printer, Location location, const QString& shownName) {
    JobRequest request;
    request.printerName = printer;
    request.docName = "Color Profile";
    // The stored and shown names are the same text here, and no header, body or follow-up is set.
    request.deleteText = DeleteText(location, shownName.toStdString());
    request.shownName = shownName;
    request.location = location;
    request.storedName = shownName.toStdString();
    return request;
}

}  // namespace orv
