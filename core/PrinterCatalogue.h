#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

#include "core/Location.h"
#include "platform/Spooler.h"

namespace orv {

// The printer catalogue: the installed printers whose driver the settings file declares
// supported, each with the storage-location letters of the description it matched.

// One supported-printer description of the settings file: comma-separated tokens that must
// occur in a driver name ("(n/a)" before a token: must not occur), and the location letters
// of the printers that match it (D disk, F flash, M memory).
struct PrinterDescription {
    QString tokens;
    QString letters;
};

// A listed printer: its name and the location letters of the description it matched.
struct CatalogueEntry {
    QString printerName;
    QString letters;
    bool operator==(const CatalogueEntry&) const = default;
};

// The installed printers that match a description, in the spooler's order; each takes the
// letters of the first description that it matches.
std::vector<CatalogueEntry> MatchPrinters(const std::vector<PrinterDescription>& descriptions,
                                          const std::vector<InstalledPrinter>& printers);

// The locations allowed for a printer: the letters of the entry whose name is printerName,
// exactly (a queue "A_Alpha_2000" of another model is not "Alpha_2000"), none when no entry
// is.
Locations GetPrinterLocations(const std::vector<CatalogueEntry>& entries,
                              const QString& printerName);

// The maximal runs of text that hold none of the delimiters; empty runs are dropped.
QStringList SplitString(const QString& text, const QString& delims);

// The descriptions of the settings file with their letters. False when the file cannot be
// found or has no "PrinterNum"; a gap in the numbered keys ends the list.
bool ReadPrinterDescriptions(std::vector<PrinterDescription>& descriptions);

// The catalogue as the profile page lists it.
struct PrinterCatalogue {
    enum Result {
        kListed,             // at least one printer matched
        kNoneSupported,      // no settings, no description or no printer matched
        kEnumerationFailed,  // the spooler could not list its printers
    };
    Result result = kNoneSupported;
    std::vector<CatalogueEntry> entries;
    std::size_t bytesNeeded = 0;  // what the failed enumeration reported as needed
};

PrinterCatalogue LoadPrinterCatalogue(Spooler& spooler);

// The message for a failed enumeration.
QString EnumerationFailedText(std::size_t bytesNeeded);

}  // namespace orv
