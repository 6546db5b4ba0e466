#include "gui/CORVPS.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "core/DownloadRequest.h"
#include "core/IccProfile.h"
#include "core/PrintJobChannel.h"
#include "gui/CFileNameDlg.h"
#include "gui/CZQProfDlApp.h"
#include "gui/WindowJobUser.h"
#include "platform/RegularFile.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

constexpr int kProfilePageTemplate = 128;

const char kNoPrinterInstalled[] = "No se ha instalado ningún driver de impresora compatible.";
const char kNoDriverFound[] = "No se ha podido encontrar el driver de la impresora.";
const char kChooseFile[] = "Especifique un archivo a descargar";
const char kTypeName[] = "Sírvase especificar un nombre de archivo a eliminar.";
const char kFilter[] = "rgbSource / Simulation (*.icm; *.icc)|*.icm; *.icc||";
const char kInitialFile[] = "*.icc; *.icm";

const char kNotAProfile[] =
    "El archivo %1 no es un perfil ICC válido. ¿Descargarlo de todos modos?";

// The profile read in the user's language ("es_ES": description in Spanish where it has one).
IccProfileFacts InspectProfile(const QString& path) {
    const QStringList locale = QLocale().name().split(QLatin1Char('_'));
    return InspectIccProfile(QFile::encodeName(path).toStdString(), locale.value(0).toStdString(),
                             locale.value(1).toStdString());
}

QString ProfileToolTip(const QString& path) {
    QStringList lines;
    for (const std::string& line : IccSummaryLines(InspectProfile(path))) {
        lines << QString::fromStdString(line);
    }
    return lines.join(QLatin1Char('\n'));
}

void Connect(CORVPS* page, int id, void (CORVPS::*handler)()) {
    OnButtonCommand(page, id, page, [page, handler]() { (page->*handler)(); });
}

}  // namespace

CORVPS::CORVPS(QWidget* parent) : CPropertyPage(kProfilePageTemplate, parent) {}

int CORVPS::Box(const QString& text, unsigned style) {
    return ModalHost::MessageBox(this, text, style);
}

bool CORVPS::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_nActionID = kActionDownload;
    m_nLocationID = kLocationDisk;

    m_pPrinterList = qobject_cast<QComboBox*>(GetDlgItem(kPrinterList));
    m_cbFiles = qobject_cast<QComboBox*>(GetDlgItem(kFileList));
    FillPrinterList();

    // The Spanish labels come with the page's template (resources/templates/128.json).

    // The file-type group sits between the printer and action groups, and its one button
    // stands where the Download button stands in the action group.
    const QRect p = ScreenToClient(this, GetWindowRect(GetDlgItem(kPrinterGroup)));
    const QRect a = ScreenToClient(this, GetWindowRect(GetDlgItem(kActionGroup)));
    const QRect d = ScreenToClient(this, GetWindowRect(GetDlgItem(kActionDownload)));
    const int pBottom = p.top() + p.height();
    MoveWindow(GetDlgItem(kTypeGroup),
               QRect(p.left(), pBottom + 15, p.width(), (a.top() - 15) - (pBottom + 15)), true);
    MoveWindow(GetDlgItem(kTypeProfile),
               QRect(d.left(), d.top() - a.top() + pBottom + 15, d.width(), d.height()), true);

    CheckRadioButton(this, kTypeProfile, kTypeProfile, kTypeProfile);
    ShowDlgItem(this, kLocationFlash, false);
    ShowDlgItem(this, kLocationMemory, false);

    if (m_pPrinterList) {
        connect(m_pPrinterList, &QComboBox::activated, this, [this]() { UpdateControls(); });
    }
    // The closed list shows the facts of the file it shows; the open list, of each file.
    if (m_cbFiles) {
        connect(m_cbFiles, &QComboBox::currentIndexChanged, this, [this](int index) {
            m_cbFiles->setToolTip(m_cbFiles->itemData(index, Qt::ToolTipRole).toString());
        });
    }
    Connect(this, kTypeProfile, &CORVPS::OnProfile);
    Connect(this, kActionDownload, &CORVPS::OnActionDownload);
    Connect(this, kActionDelete, &CORVPS::OnActionDelete);
    Connect(this, kLocationDisk, &CORVPS::OnLocationDisk);
    Connect(this, kBrowse, &CORVPS::OnBrowse);
    Connect(this, kRunButton, &CORVPS::OnDownload);

    UpdateControls();
    OnProfile();
    return true;
}

bool CORVPS::OnSetActive() {
    if (!FillPrinterList()) {
        Box(QString::fromUtf8(kNoDriverFound), kMbIconWarning);
    }
    UpdateControls();
    return CPropertyPage::OnSetActive();
}

bool CORVPS::FillPrinterList() {
    m_pPrinterList = qobject_cast<QComboBox*>(GetDlgItem(kPrinterList));
    ListResetContent(m_pPrinterList);
    theApp.m_arrPrinters.clear();
    const PrinterCatalogue catalogue = LoadPrinterCatalogue(GetSpooler());
    if (catalogue.result == PrinterCatalogue::kEnumerationFailed) {
        ModalHost::MessageBox(nullptr, EnumerationFailedText(catalogue.bytesNeeded),
                              kMbIconWarning);
        return true;
    }
    if (catalogue.result != PrinterCatalogue::kListed) {
        return false;
    }
    theApp.m_arrPrinters = catalogue.entries;
    int lastAdded = -1;
    for (const CatalogueEntry& entry : catalogue.entries) {
        lastAdded = ListAddString(m_pPrinterList, entry.printerName);
    }
    const int found = ListFindStringExact(m_pPrinterList, 0, theApp.m_strPrinter);
    ListSetCurSel(m_pPrinterList, found >= 0 ? found : lastAdded);
    return true;
}

void CORVPS::CheckActionAndFileControls() {
    EnableDlgItem(this, kTypeProfile, true);
    EnableDlgItem(this, kActionDownload, true);
    EnableDlgItem(this, kActionDelete, true);
    CheckRadioButton(this, kTypeProfile, kTypeProfile, kTypeProfile);
    CheckRadioButton(this, kActionDownload, kActionDelete, m_nActionID);

    const FileControls files = FileControlsFor(m_nActionID);
    EnableDlgItem(this, kFileList, files.fileList);
    ShowDlgItem(this, kFileList, files.fileList);
    EnableDlgItem(this, kBrowse, files.browse);
    EnableDlgItem(this, kNameField, files.nameField);
    ShowDlgItem(this, kNameField, files.nameField);
}

void CORVPS::UpdateControls() {
    m_pPrinterList = qobject_cast<QComboBox*>(GetDlgItem(kPrinterList));
    if (!m_pPrinterList || ListGetCount(m_pPrinterList) == 0) {
        CheckActionAndFileControls();
        EnableDlgItem(this, kLocationDisk, true);
        EnableDlgItem(this, kLocationFlash, true);
        EnableDlgItem(this, kLocationMemory, false);
        CheckRadioButton(this, kLocationDisk, kLocationMemory, m_nLocationID);
        EnableDlgItem(this, kRunButton, true);
        return;
    }
    theApp.m_strPrinter = ListGetText(m_pPrinterList, ListGetCurSel(m_pPrinterList));
    const std::vector<CatalogueEntry> printers = theApp.m_arrPrinters;
    for (const CatalogueEntry& printer : printers) {
        if (!theApp.m_strPrinter.contains(printer.printerName, Qt::CaseSensitive)) {
            continue;
        }
        CheckActionAndFileControls();
        const Locations enabled =
            EnabledLocations(GetPrinterLocations(theApp.m_arrPrinters, theApp.m_strPrinter));
        EnableDlgItem(this, kLocationDisk, enabled.disk);
        EnableDlgItem(this, kLocationFlash, enabled.flash);
        EnableDlgItem(this, kLocationMemory, enabled.memory);
        m_nLocationID = FallbackLocation(m_nLocationID, enabled);
        CheckRadioButton(this, kLocationDisk, kLocationMemory, m_nLocationID);
        EnableDlgItem(this, kRunButton, true);
    }
}

void CORVPS::EmptyFileListAndName() {
    if (m_cbFiles) {
        ListResetContent(m_cbFiles);
    }
    SetDlgItemText(this, kNameField, QString());
}

void CORVPS::OnProfile() {
    EmptyFileListAndName();
    UpdateControls();
}

void CORVPS::OnActionDownload() {
    m_nActionID = kActionDownload;
    SetDlgItemText(this, kRunButton, QStringLiteral("Descargar"));
    UpdateControls();
}

void CORVPS::OnActionDelete() {
    m_nActionID = kActionDelete;
    SetDlgItemText(this, kRunButton, QStringLiteral("Eliminar"));
    m_nLocationID = LocationForAction(m_nActionID, m_nLocationID);
    UpdateControls();
}

void CORVPS::OnLocationDisk() {
    m_nLocationID = kLocationDisk;
    UpdateControls();
}

void CORVPS::OnBrowse() {
    m_arrFilePaths.clear();
    m_arrFileNames.clear();
    ListResetContent(m_cbFiles);
    std::optional<QStringList> chosen = ModalHost::GetOpenFileNames(
        this, QString::fromUtf8(kFilter), QString::fromUtf8(kInitialFile));
    if (!chosen) {
        return;
    }
    ListResetContent(m_cbFiles);
    for (const QString& path : *chosen) {
        // Only a regular file is taken: a named pipe or a device would block or never end.
        RegularFile file;
        if (!file.Open(QFile::encodeName(path).toStdString())) {
            // What was taken so far stays listed; the rest of the choice is dropped.
            ModalHost::MessageBox(this, FileErrorText(file.error(), path), kMbIconWarning);
            return;
        }
        file.Close();
        const int index = ListAddString(m_cbFiles, path);
        m_cbFiles->setItemData(index, ProfileToolTip(path), Qt::ToolTipRole);
        m_arrFilePaths << path;
        m_arrFileNames << QFileInfo(path).fileName();
    }
    ListSetCurSel(m_cbFiles, 0);
}

void CORVPS::DoDataExchange() {
    m_cbFiles = qobject_cast<QComboBox*>(GetDlgItem(kFileList));
    m_strFilePath = m_cbFiles ? m_cbFiles->currentText() : QString();
}

void CORVPS::OnDownload() {
    DoDataExchange();
    if (m_nActionID == kActionDownload) {
        if (ListGetCount(m_cbFiles) == 0) {
            Box(QString::fromUtf8(kChooseFile), kMbIconError);
            return;
        }
        for (qsizetype i = 0; i < m_arrFilePaths.size(); ++i) {
            m_strStoreName = m_arrFileNames.value(i);
            m_strFilePath = m_arrFilePaths.value(i);
            theApp.m_strFileName = m_strStoreName;
            DownloadProfile();
            EmptyFileListAndName();
            if (WindowJobUser::MainWindowClosing()) {
                break;  // the program is ending: no further file is sent
            }
        }
    } else {
        DeleteProfile();
        EmptyFileListAndName();
    }
}

void CORVPS::DownloadProfile() {
    if (theApp.m_strPrinter.isEmpty()) {
        Box(QString::fromUtf8(kNoPrinterInstalled), kMbIconError);
        return;
    }
    if (m_strFilePath.isEmpty()) {
        Box(QString::fromUtf8(kChooseFile), kMbIconError);
        return;
    }
    // A file that was read and is no profile (a picture renamed .icc, a download cut short)
    // goes only when the user says so; one that cannot be read is left to the channel.
    if (InspectProfile(m_strFilePath).IsKnownInvalid() &&
        Box(QString::fromUtf8(kNotAProfile).arg(QFileInfo(m_strFilePath).fileName()),
            kMbYesNo | kMbIconWarning | kMbDefButton2) != kIdYes) {
        return;
    }
    // A Linux file name may hold characters the printer's file system refuses; such a name
    // goes through the prompt like one that is too long.
    if (!CZQProfDlApp::IsValidStoreName(m_strFilePath) ||
        HasForbiddenNameCharacter(m_strStoreName)) {
        CFileNameDlg prompt(this, m_strStoreName);
        if (prompt.DoModal() != kIdOk) {
            return;
        }
        m_strStoreName = prompt.m_strFileName;
        theApp.m_strFileName = m_strStoreName;
    }

    const JobRequest request = MakeDownloadRequest(theApp.m_strPrinter, m_nLocationID,
                                                   m_strStoreName.toStdString(), m_strFilePath);
    // The spooler's calls run off the user-interface thread: the windows keep working and
    // "Cancelar" answers at once, while the sheet takes no input.
    WindowJobUser user(this);
    PrintJobChannel channel(user);
    channel.SetPollInterval(m_nPollInterval);
    user.Run([&] { channel.SendDownloadJob(request); });
}

void CORVPS::DeleteProfile() {
    DoDataExchange();
    m_strStoreName = GetDlgItemText(this, kNameField);  // as typed: blanks are kept
    if (theApp.m_strPrinter.isEmpty()) {
        Box(QString::fromUtf8(kNoPrinterInstalled), kMbIconError);
        return;
    }
    if (m_strStoreName.isEmpty()) {
        Box(QString::fromUtf8(kTypeName), kMbIconError);
        return;
    }
    if (HasForbiddenNameCharacter(m_strStoreName)) {
        Box(QString::fromUtf8(kForbiddenCharactersMessage), kMbIconError);
        return;
    }
    const JobRequest request =
        MakeDeleteRequest(theApp.m_strPrinter, m_nLocationID, m_strStoreName);
    WindowJobUser user(this);
    PrintJobChannel channel(user);
    channel.SetPollInterval(m_nPollInterval);
    user.Run([&] { channel.SendDeleteJob(request); });
}

}  // namespace orv
