// The printer catalogue: the installed printers whose driver the settings file declares
// supported, each with the storage locations its description allows.
#include <QComboBox>
#include <cstdlib>

#include "app/CZQProfDlApp.h"
#include "app/Settings.h"
#include "platform/IniReader.h"
#include "platform/Spooler.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

// Buffer sizes handed to ReadIniString for a printer description and for a location letter list.
constexpr std::size_t kValueBuffer = 256;
constexpr std::size_t kLocationBuffer = 64;
constexpr int kPrinterRecordSize = 84;  // one level-2 printer record, as the message names it

// A token containing "(n/a)" rejects drivers that contain the text after the token's first five
// characters; for example, "(n/a)Beta" rejects any driver containing "Beta". Any other token must
// appear in the driver name, matched case-sensitively.
bool TokenPasses(const QString& token, const QString& driver) {
    if (token.contains(QLatin1String("(n/a)"), Qt::CaseInsensitive)) {
        return !driver.contains(token.mid(5), Qt::CaseSensitive);
    }
    return driver.contains(token, Qt::CaseSensitive);
}

// The C library's decimal conversion: blanks, a sign, then the leading digits.
long DecimalValue(const std::string& text) {
    // errno is cleared first so that ERANGE reflects only this call; an out-of-range count becomes
    // 0, and then no descriptions are read.
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : value;
}

}  // namespace

// Consecutive delimiters yield no empty parts: "a,,b," splits into "a" and "b", and empty text
// gives an empty list.
void CZQProfDlApp::SplitString(QStringList& parts, const QString& text, const QString& delims) {
    parts.clear();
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
}

// Returns false when the path or PrinterNum is missing. A zero or negative count still succeeds
// and leaves the list empty.
bool CZQProfDlApp::ReadSupportedPrinters(QStringList& descriptions) {
    descriptions.clear();
    std::string path;
    if (!GetIniFilePath(path)) {
        return false;
    }
    std::string value;
    if (!ReadIniString(value, kValueBuffer, "Printer", "PrinterNum", nullptr, path)) {
        return false;
    }
    const long count = DecimalValue(value);
    for (long i = 1; i <= count; ++i) {
        std::string key = "Printer" + std::to_string(i);
        if (!ReadIniString(value, kValueBuffer, "Printer", key, nullptr, path)) {
            break;  // a gap in the numbered keys ends the list
        }
        descriptions << QString::fromUtf8(value).trimmed();
    }
    return true;
}

// The description index is 1-based, matching the key Printer<n>. A missing LOCATION entry falls
// back to "D,F,M", and the pair is stored as "name!letters" for GetPrinterLocations.
bool CZQProfDlApp::AddPrinterLocation(int description, const QString& printerName) {
    std::string path;
    if (!GetIniFilePath(path)) {
        return false;
    }
    std::string letters;
    ReadIniString(letters, kLocationBuffer, "LOCATION", "Printer" + std::to_string(description),
                  "D,F,M", path);
    m_arrLocations << QStringLiteral("%1!%2").arg(printerName, QString::fromUtf8(letters));
    return true;
}

// Each installed printer is tested against the descriptions in order. The first description whose
// comma tokens all pass adds the printer to the combo box, to m_arrPrinters and to the locations.
bool CZQProfDlApp::FillPrinterList(QComboBox* list, QString remembered) {
    ListResetContent(list);
    m_arrPrinters.clear();
    m_arrLocations.clear();

    QStringList descriptions;
    if (!ReadSupportedPrinters(descriptions)) {
        return false;
    }
    std::vector<InstalledPrinter> printers;
    std::size_t needed = 0;
    if (!GetSpooler().EnumPrinters(printers, needed)) {
        ModalHost::MessageBox(nullptr,
                              QStringLiteral("Could not enum Printer info:: pcbNeeded = %1::Bug "
                                             "size = %2")
                                  .arg(needed)
                                  .arg(kPrinterRecordSize),
                              kMbIconWarning);
        // An enumeration failure is reported to the user but still returns true, leaving the list
        // empty.
        return true;
    }

    int lastAdded = -1;
    for (const InstalledPrinter& printer : printers) {
        const QString name = QString::fromUtf8(printer.printerName);
        const QString driver = QString::fromUtf8(printer.driverName);
        for (int i = 0; i < descriptions.size(); ++i) {
            QStringList tokens;
            SplitString(tokens, descriptions[i], QStringLiteral(","));
            int passed = 0;
            for (const QString& token : tokens) {
                passed += TokenPasses(token, driver) ? 1 : 0;
            }
            // A description made only of commas has no tokens, so it matches every driver.
            if (passed == tokens.size()) {
                lastAdded = ListAddString(list, name);
                m_arrPrinters << name;
                AddPrinterLocation(i + 1, name);
                break;
            }
        }
    }
    if (lastAdded == -1) {
        return false;
    }
    // The remembered name is chosen only on an exact match; otherwise the printer added last is
    // selected.
    int found = ListFindStringExact(list, 0, remembered);
    ListSetCurSel(list, found >= 0 ? found : lastAdded);
    return true;
}

// The first entry whose name part contains printerName as a substring sets the three flags from
// its letters. When no entry matches, all three flags stay false, and the result is true in every
// case.
bool CZQProfDlApp::GetPrinterLocations(const QString& printerName, bool& disk, bool& flash,
                                       bool& memory) {
    disk = flash = memory = false;
    for (const QString& entry : m_arrLocations) {
        QStringList parts;
        SplitString(parts, entry, QStringLiteral("!"));
        if (!parts.isEmpty() && parts[0].contains(printerName, Qt::CaseSensitive)) {
            if (parts.size() > 1) {
                disk = parts[1].contains(QLatin1Char('D'));
                flash = parts[1].contains(QLatin1Char('F'));
                memory = parts[1].contains(QLatin1Char('M'));
            }
            break;
        }
    }
    return true;
}

}  // namespace orv
