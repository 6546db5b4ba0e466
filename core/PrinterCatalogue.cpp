/*
 * Builds the list of installed printers that the settings file declares supported.
 * ReadPrinterDescriptions reads the numbered Printer keys and their LOCATION letters.
 * MatchPrinters pairs each spooler printer with the first description whose comma-separated tokens
 * all pass against its driver name. LoadPrinterCatalogue runs those two steps in that order and
 * sets the result code, and GetPrinterLocations turns a listed printer's letters into disk, flash
 * and memory flags.
 */
#include "core/PrinterCatalogue.h"

#include <cerrno>
#include <cstdlib>

#include "core/Settings.h"
#include "platform/IniReader.h"

namespace orv {
namespace {

constexpr std::size_t kValueBuffer = 256;
constexpr std::size_t kLocationBuffer = 64;

// A token holding "(n/a)" passes when the driver name lacks the text after the token's first five
// characters. Any other token passes when the driver name holds it, with case counted.
bool TokenPasses(const QString& token, const QString& driver) {
    if (token.contains(QLatin1String("(n/a)"), Qt::CaseInsensitive)) {
        return !driver.contains(token.mid(5), Qt::CaseSensitive);
    }
    return driver.contains(token, Qt::CaseSensitive);
}

// Every token must pass. A description that splits into no tokens, such as an empty or all-comma
// one, matches every driver name.
bool Matches(const QString& description, const QString& driver) {
    for (const QString& token : SplitString(description, QStringLiteral(","))) {
        if (!TokenPasses(token, driver)) {
            return false;
        }
    }
    return true;
}

// The C library's decimal conversion: blanks, a sign, then the leading digits.
long DecimalValue(const std::string& text) {
    // errno is cleared first so that only this call's overflow is seen. Text with no leading
    // digits gives 0, and so does an out-of-range number.
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : value;
}

}  // namespace

// Each character of delims is a delimiter on its own; for example "a,,b," split on "," gives "a"
// and "b".
QStringList SplitString(const QString& text, const QString& delims) {
    QStringList parts;
    QString run;
    for (QChar c : text) {
        if (delims.contains(c)) {
            if (!run.isEmpty()) {
                parts << run;
            }
            run.clear();
        } else {
            run += c;
        }
    }
    if (!run.isEmpty()) {
        parts << run;
    }
    return parts;
}

std::vector<CatalogueEntry> MatchPrinters(const std::vector<PrinterDescription>& descriptions,
                                          const std::vector<InstalledPrinter>& printers) {
    std::vector<CatalogueEntry> entries;
    // A printer that matches no description is left out, and the break keeps a printer from being
    // listed once per matching description.
    for (const InstalledPrinter& printer : printers) {
        const QString driver = QString::fromUtf8(printer.driverName);
        for (const PrinterDescription& description : descriptions) {
            if (Matches(description.tokens, driver)) {
                entries.push_back({QString::fromUtf8(printer.printerName), description.letters});
                break;
            }
        }
    }
    return entries;
}

Locations GetPrinterLocations(const std::vector<CatalogueEntry>& entries,
                              const QString& printerName) {
    Locations locations;
    for (const CatalogueEntry& entry : entries) {
        if (entry.printerName == printerName) {
            // Letters are tested by containment, so the default "D,F,M" allows all three and "F"
            // allows only flash.
            locations.disk = entry.letters.contains(QLatin1Char('D'));
            locations.flash = entry.letters.contains(QLatin1Char('F'));
            locations.memory = entry.letters.contains(QLatin1Char('M'));
            break;
        }
    }
    return locations;
}

bool ReadPrinterDescriptions(std::vector<PrinterDescription>& descriptions) {
    descriptions.clear();
    std::string path;
    if (!GetIniFilePath(path)) {
        return false;
    }
    // One reading of the file for every key of this list, however long it is.
    const IniFile settings(path);
    std::string value;
    if (!ReadIniString(value, kValueBuffer, "Printer", "PrinterNum", nullptr, settings)) {
        return false;
    }
    // A value that is not a number gives 0, an empty list and still true; a negative count also
    // reads no keys.
    const long count = DecimalValue(value);
    for (long i = 1; i <= count; ++i) {
        const std::string key = "Printer" + std::to_string(i);
        if (!ReadIniString(value, kValueBuffer, "Printer", key, nullptr, settings)) {
            break;  // a gap in the numbered keys ends the list
        }
        PrinterDescription description;
        description.tokens = QString::fromUtf8(value).trimmed();
        std::string letters;
        // The result of this read is not checked; "D,F,M" is passed as the default for a printer
        // with no LOCATION key.
        ReadIniString(letters, kLocationBuffer, "LOCATION", key, "D,F,M", settings);
        description.letters = QString::fromUtf8(letters);
        descriptions.push_back(description);
    }
    return true;
}

PrinterCatalogue LoadPrinterCatalogue(Spooler& spooler) {
    PrinterCatalogue catalogue;
    std::vector<PrinterDescription> descriptions;
    if (!ReadPrinterDescriptions(descriptions)) {
        // result keeps its default kNoneSupported, the same code as when nothing matches.
        return catalogue;
    }
    std::vector<InstalledPrinter> printers;
    // bytesNeeded is filled by the spooler so that EnumerationFailedText can report it.
    if (!spooler.EnumPrinters(printers, catalogue.bytesNeeded)) {
        catalogue.result = PrinterCatalogue::kEnumerationFailed;
        return catalogue;
    }
    catalogue.entries = MatchPrinters(descriptions, printers);
    catalogue.result =
        catalogue.entries.empty() ? PrinterCatalogue::kNoneSupported : PrinterCatalogue::kListed;
    return catalogue;
}

QString EnumerationFailedText(std::size_t bytesNeeded) {
    return QStringLiteral("Could not enum Printer info:: pcbNeeded = %1::Bug size = %2")
        .arg(bytesNeeded)
        .arg(kPrinterRecordSize);
}

}  // namespace orv
