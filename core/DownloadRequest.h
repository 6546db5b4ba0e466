#pragma once

#include <QString>
#include <string>

#include "core/JobRequest.h"
#include "core/Location.h"

namespace orv {

// What the profile page hands to the print job channel to store the file at `filePath` on
// `printer` as `storeName` in `location` and register
// it: the transfer job (header, call line, the file as hexadecimal text, trailer) and the
// registration job as its follow-up.
JobRequest MakeDownloadRequest(const QString& printer, Location location,
                               const std::string& storeName, const QString& filePath);

// The one delete job for `storeName` in `location`; `shownName` is quoted in the confirmation.
JobRequest MakeDeleteRequest(const QString& printer, Location location, const QString& shownName);

}  // namespace orv
