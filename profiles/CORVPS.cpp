/*
 * Runs a property page that sends colour profiles (.icc/.icm) to a printer's storage or deletes a
 * stored one by name. OnInitDialog fills the printer list, labels and moves controls, and wires
 * the buttons. Each button handler changes m_nActionID or m_nLocationID and calls UpdateControls,
 * which works out from those fields and the selected printer what is shown, enabled and checked.
 * OnBrowse fills m_arrFilePaths and m_arrFileNames in step with the file combo. OnDownload walks
 * those lists through DownloadProfile, or calls DeleteProfile; both build a request and send it
 * through a PrintJobChannel. Printer and store name are shared through theApp.
 */
#include "profiles/CORVPS.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "app/CZQProfDlApp.h"
#include "jobs/PrintJobChannel.h"
#include "profiles/CFileNameDlg.h"
#include "profiles/DownloadRequest.h"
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

// The member-function pointer is bound to the page in a lambda, so a button command runs that
// handler on that page.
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
    // Each initialization starts over as a download to disk, whatever was chosen before.
    m_nActionID = kActionDownload;
    m_nLocationID = kLocationDisk;

    m_pPrinterList = qobject_cast<QComboBox*>(GetDlgItem(kPrinterList));
    m_cbFiles = qobject_cast<QComboBox*>(GetDlgItem(kFileList));
    theApp.FillPrinterList(m_pPrinterList, theApp.m_strPrinter);

    const struct {
        int id;
        const char* label;
    } labels[] = {
        {kPrinterGroup, "Impresora"},   {kTypeGroup, "Tipo de Archivo"},
        {kTypeProfile, "Perfil"},       {kActionGroup, "Acción"},
        {kActionDownload, "Descargar"}, {kActionDelete, "Eliminar"},
        {kFilesLabel, "Archivo(s)"},    {kBrowse, "Examinar"},
        {kLocationGroup, "Ubicación"},  {kLocationDisk, "Disco"},
        {kLocationFlash, "Flash"},      {kLocationMemory, "Memoria"},
        {kRunButton, "Descargar"},
    };
    for (const auto& l : labels) {
        SetDlgItemText(this, l.id, QString::fromUtf8(l.label));
    }

    // The file-type group sits between the printer and action groups, and its one button
    // stands where the Download button stands in the action group.
    const QRect p = ScreenToClient(this, GetWindowRect(GetDlgItem(kPrinterGroup)));
    const QRect a = ScreenToClient(this, GetWindowRect(GetDlgItem(kActionGroup)));
    const QRect d = ScreenToClient(this, GetWindowRect(GetDlgItem(kActionDownload)));
    // The type group fills the gap between the other two groups with a 15-pixel margin at each
    // end. With the printer group at top 10 and height 50, pBottom is 60. With the action group at
    // top 120, the type group starts at 75 and is 30 high.
    const int pBottom = p.top() + p.height();
    MoveWindow(GetDlgItem(kTypeGroup),
               QRect(p.left(), pBottom + 15, p.width(), (a.top() - 15) - (pBottom + 15)), true);
    // The profile button takes the Download button's offset inside the action group, measured from
    // the type group's top. With Download at 140 and the action group at 120, the button sits 20
    // below 75, at 95.
    MoveWindow(GetDlgItem(kTypeProfile),
               QRect(d.left(), d.top() - a.top() + pBottom + 15, d.width(), d.height()), true);

    // There is only one file type, so its radio button is always the checked one.
    CheckRadioButton(this, kTypeProfile, kTypeProfile, kTypeProfile);
    // Only the disk location is visible. UpdateControls still enables or disables the hidden flash
    // and memory buttons.
    ShowDlgItem(this, kLocationFlash, false);
    ShowDlgItem(this, kLocationMemory, false);

    if (m_pPrinterList) {
        connect(m_pPrinterList, &QComboBox::activated, this, [this]() { UpdateControls(); });
    }
    Connect(this, kTypeProfile, &CORVPS::OnProfile);
    Connect(this, kActionDownload, &CORVPS::OnActionDownload);
    Connect(this, kActionDelete, &CORVPS::OnActionDelete);
    Connect(this, kLocationDisk, &CORVPS::OnLocationDisk);
    Connect(this, kBrowse, &CORVPS::OnBrowse);
    Connect(this, kRunButton, &CORVPS::OnDownload);

    UpdateControls();
    // OnProfile clears the file list and name field, then runs UpdateControls a second time.
    OnProfile();
    return true;
}

bool CORVPS::OnSetActive() {
    m_pPrinterList = qobject_cast<QComboBox*>(GetDlgItem(kPrinterList));
    // The printer list is refilled on every activation of the page, and a failed fill is reported
    // as a missing driver.
    if (!theApp.FillPrinterList(m_pPrinterList, theApp.m_strPrinter)) {
        Box(QString::fromUtf8(kNoDriverFound), kMbIconWarning);
    }
    UpdateControls();
    return CPropertyPage::OnSetActive();
}

void CORVPS::CheckActionAndFileControls() {
    EnableDlgItem(this, kTypeProfile, true);
    EnableDlgItem(this, kActionDownload, true);
    EnableDlgItem(this, kActionDelete, true);
    CheckRadioButton(this, kTypeProfile, kTypeProfile, kTypeProfile);
    // The action radio pair follows m_nActionID.
    CheckRadioButton(this, kActionDownload, kActionDelete, m_nActionID);

    // A download shows the file list and Browse; a delete shows the name field instead.
    const bool download = m_nActionID == kActionDownload;
    EnableDlgItem(this, kFileList, download);
    ShowDlgItem(this, kFileList, download);
    EnableDlgItem(this, kBrowse, download);
    EnableDlgItem(this, kNameField, !download);
    ShowDlgItem(this, kNameField, !download);
}

void CORVPS::UpdateControls() {
    m_pPrinterList = qobject_cast<QComboBox*>(GetDlgItem(kPrinterList));
    // With no printers listed, actions, disk and flash are enabled, memory is disabled, and Run
    // stays enabled.
    if (!m_pPrinterList || ListGetCount(m_pPrinterList) == 0) {
        CheckActionAndFileControls();
        EnableDlgItem(this, kLocationDisk, true);
        EnableDlgItem(this, kLocationFlash, true);
        EnableDlgItem(this, kLocationMemory, false);
        CheckRadioButton(this, kLocationDisk, kLocationMemory, m_nLocationID);
        EnableDlgItem(this, kRunButton, true);
        return;
    }
    // The selected entry becomes the shared printer name that DownloadProfile and DeleteProfile
    // send to.
    theApp.m_strPrinter = ListGetText(m_pPrinterList, ListGetCurSel(m_pPrinterList));
    const QStringList printers = theApp.m_arrPrinters;
    for (const QString& printer : printers) {
        // A known printer counts when its name is contained in the selected entry's text. The body
        // runs once per match, and with no match no control changes.
        if (!theApp.m_strPrinter.contains(printer, Qt::CaseSensitive)) {
            continue;
        }
        CheckActionAndFileControls();
        bool disk = false, flash = false, memory = false;
        theApp.GetPrinterLocations(theApp.m_strPrinter, disk, flash, memory);
        EnableDlgItem(this, kLocationDisk, disk);
        EnableDlgItem(this, kLocationFlash, flash);
        EnableDlgItem(this, kLocationMemory, false);

        const bool diskOn = IsDlgItemEnabled(this, kLocationDisk);
        const bool flashOn = IsDlgItemEnabled(this, kLocationFlash);
        const bool memoryOn = IsDlgItemEnabled(this, kLocationMemory);
        // An unavailable location moves to the next one that is on. With disk chosen but off and
        // flash on, the choice becomes flash.
        if (m_nLocationID == kLocationDisk && !diskOn) {
            m_nLocationID = flashOn ? kLocationFlash : kLocationMemory;
        } else if (m_nLocationID == kLocationFlash && !flashOn) {
            m_nLocationID = diskOn ? kLocationDisk : kLocationMemory;
        } else if (m_nLocationID == kLocationMemory && !memoryOn) {
            m_nLocationID = diskOn ? kLocationDisk : kLocationFlash;
        }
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
    // Memory is not offered for a delete, so that choice falls back to disk.
    if (m_nLocationID == kLocationMemory) {
        m_nLocationID = kLocationDisk;
    }
    UpdateControls();
}

void CORVPS::OnLocationDisk() {
    m_nLocationID = kLocationDisk;
    UpdateControls();
}

void CORVPS::OnBrowse() {
    // Lists are cleared before the file dialog opens, so a cancelled dialog leaves no files
    // chosen.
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
        // Each file is opened only to prove it can be read, then closed at once.
        int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // What was taken so far stays listed; the rest of the choice is dropped.
            ModalHost::MessageBox(this, FileErrorText(errno, path), kMbIconWarning);
            return;
        }
        ::close(fd);
        ListAddString(m_cbFiles, path);
        m_arrFilePaths << path;
        m_arrFileNames << QFileInfo(path).fileName();
    }
    ListSetCurSel(m_cbFiles, 0);
}

void CORVPS::DoDataExchange() {
    m_cbFiles = qobject_cast<QComboBox*>(GetDlgItem(kFileList));
    // m_strFilePath takes the combo's visible text; OnDownload then overwrites it per file.
    m_strFilePath = m_cbFiles ? m_cbFiles->currentText() : QString();
}

void CORVPS::OnDownload() {
    DoDataExchange();
    if (m_nActionID == kActionDownload) {
        // The empty-list check is made on the combo, but the loop walks m_arrFilePaths. OnBrowse
        // keeps the two in step.
        if (ListGetCount(m_cbFiles) == 0) {
            Box(QString::fromUtf8(kChooseFile), kMbIconError);
            return;
        }
        // Every chosen file is sent, not just the selected one. theApp.m_strFileName is set per
        // file, so a prompt starts from that file's name.
        for (qsizetype i = 0; i < m_arrFilePaths.size(); ++i) {
            m_strStoreName = m_arrFileNames.value(i);
            m_strFilePath = m_arrFilePaths.value(i);
            theApp.m_strFileName = m_strStoreName;
            DownloadProfile();
            // This empties the combo after the first file while the arrays stay filled, so the
            // loop goes on. A second press finds the combo empty and asks for a file.
            EmptyFileListAndName();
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
    // A Linux file name may hold characters the printer's file system refuses; such a name
    // goes through the prompt like one that is too long.
    if (!CZQProfDlApp::IsValidStoreName(m_strFilePath) ||
        HasForbiddenNameCharacter(m_strStoreName)) {
        CFileNameDlg prompt(this);
        if (prompt.DoModal() != kIdOk) {
            return;
        }
        m_strStoreName = theApp.m_strFileName;
    }

    // The request carries the queue, location ID, store name and local path. The channel exists
    // only for this one send.
    const JobRequest request = MakeDownloadRequest(theApp.m_strPrinter, m_nLocationID,
                                                   m_strStoreName.toStdString(), m_strFilePath);
    PrintJobChannel channel(this);
    channel.SetPollInterval(m_nPollInterval);
    channel.SendDownloadJob(request);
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
    // A delete with forbidden characters is refused outright, with no prompt to fix the name.
    if (HasForbiddenNameCharacter(m_strStoreName)) {
        Box(QString::fromUtf8(kForbiddenCharactersMessage), kMbIconError);
        return;
    }
    const JobRequest request =
        MakeDeleteRequest(theApp.m_strPrinter, m_nLocationID, m_strStoreName);
    PrintJobChannel channel(this);
    channel.SetPollInterval(m_nPollInterval);
    channel.SendDeleteJob(request);
}

}  // namespace orv
