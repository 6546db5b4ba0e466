#include "gui/CORVPS.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/DownloadRequest.h"
#include "core/Outcome.h"
#include "core/PrintJobChannel.h"
#include "core/PrinterQuery.h"
#include "gui/CFileNameDlg.h"
#include "gui/CZQProfDlApp.h"
#include "gui/WindowJobUser.h"
#include "platform/CupsSpooler.h"
#include "platform/NameLock.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

constexpr int kProfilePageTemplate = 128;

const char kFilter[] = "rgbSource / Simulation (*.icm; *.icc)|*.icm; *.icc||";
const char kInitialFile[] = "*.icc; *.icm";
// The name field's tooltip where the printer says what it holds.
const char kOneStoredProfile[] = "La impresora tiene 1 perfil guardado en esta ubicación";
const char kStoredProfiles[] = "La impresora tiene %1 perfiles guardados en esta ubicación";

QString ProfileToolTip(const IccProfileFacts& facts) {
    QStringList lines;
    for (const std::string& line : IccSummaryLines(facts)) {
        lines << QString::fromStdString(line);
    }
    return lines.join(QLatin1Char('\n'));
}

// The radio buttons stand for an action and a location of the rules.
Location LocationOfButton(int id) {
    return id == CORVPS::kLocationFlash    ? Location::Flash
           : id == CORVPS::kLocationMemory ? Location::Memory
                                           : Location::Disk;
}

int ButtonOfLocation(Location location) {
    return location == Location::Flash    ? CORVPS::kLocationFlash
           : location == Location::Memory ? CORVPS::kLocationMemory
                                          : CORVPS::kLocationDisk;
}

Action ActionOfButton(int id) {
    return id == CORVPS::kActionDelete ? Action::Delete : Action::Download;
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
    // Shown when it arrives, followed by the two updates below (this one and OnProfile's).
    RequestPrinterList(false, 2);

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
        connect(m_pPrinterList, &QComboBox::activated, this, [this]() {
            UpdateControls();
            if (m_nActionID == kActionDelete)
                RequestStoredNames();
        });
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
    RequestPrinterList(true, 1);
    UpdateControls();
    return CPropertyPage::OnSetActive();
}

void CORVPS::RequestPrinterList(bool reportNone, int updates) {
    if (m_bListLoading) {
        // Asked again while loading: loaded again once this one is shown, as the settings
        // file may have changed meanwhile.
        m_next.wanted = true;
        m_next.reportNone = m_next.reportNone || reportNone;
        m_next.updates += updates;
        return;
    }
    m_loading = {true, reportNone, updates};
    m_bListLoading = true;
    EnableDlgItem(this, kRunButton, false);
    // The worker holds no pointer to the page: the result is posted to the application, which
    // hands it to the page if the page is still there.
    QPointer<CORVPS> page(this);
    auto post = [page](const PrinterCatalogue& catalogue) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [page, catalogue] {
                    if (page)
                        page->OnPrinterList(catalogue);
                },
                Qt::QueuedConnection);
        }
    };
    if (SpoolerReplaced()) {  // a test's spooler: asked here, the list still arrives later
        post(LoadPrinterCatalogue(GetSpooler()));
        return;
    }
    Spooler* spooler = &GetSpooler();  // the program's own: never destroyed
    std::thread([spooler, post] { post(LoadPrinterCatalogue(*spooler)); }).detach();
}

void CORVPS::OnPrinterList(const PrinterCatalogue& catalogue) {
    m_bListLoading = false;
    const ListRequest shown = m_loading;
    if (!ShowPrinterList(catalogue) && shown.reportNone) {
        Box(QString::fromUtf8(kNoDriverFound), kMbIconWarning);
    }
    if (m_next.wanted) {
        const ListRequest next = m_next;
        m_next = {};
        RequestPrinterList(next.reportNone, next.updates);
    }
    // The updates the page makes after a list, as if it had been there when asked for: a
    // printer that allows neither Disk nor Flash moves its location at each one.
    for (int i = 0; i < shown.updates; ++i)
        UpdateControls();
}

bool CORVPS::ShowPrinterList(const PrinterCatalogue& catalogue) {
    m_pPrinterList = qobject_cast<QComboBox*>(GetDlgItem(kPrinterList));
    ListResetContent(m_pPrinterList);
    theApp.m_arrPrinters.clear();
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

    const FileControls files = FileControlsFor(ActionOfButton(m_nActionID));
    EnableDlgItem(this, kFileList, files.fileList);
    ShowDlgItem(this, kFileList, files.fileList);
    EnableDlgItem(this, kBrowse, files.browse);
    EnableDlgItem(this, kNameField, files.nameField);
    ShowDlgItem(this, kNameField, files.nameField);
}

void CORVPS::ShowLocations(const Locations& enabled) {
    EnableDlgItem(this, kLocationDisk, enabled.disk);
    EnableDlgItem(this, kLocationFlash, enabled.flash);
    EnableDlgItem(this, kLocationMemory, enabled.memory);
    CheckRadioButton(this, kLocationDisk, kLocationMemory, m_nLocationID);
    // Descargar waits for the printer list.
    EnableDlgItem(this, kRunButton, !m_bListLoading);
}

void CORVPS::UpdateControls() {
    m_pPrinterList = qobject_cast<QComboBox*>(GetDlgItem(kPrinterList));
    if (!m_pPrinterList || ListGetCount(m_pPrinterList) == 0) {
        CheckActionAndFileControls();
        ShowLocations({true, true, false});
        return;
    }
    theApp.m_strPrinter = ListGetText(m_pPrinterList, ListGetCurSel(m_pPrinterList));
    // The listed printer of exactly that name, once: another queue whose name the chosen one
    // contains ("Alpha_2000" in "A_Alpha_2000") is another printer.
    for (const CatalogueEntry& printer : theApp.m_arrPrinters) {
        if (printer.printerName != theApp.m_strPrinter) {
            continue;
        }
        CheckActionAndFileControls();
        const Locations enabled =
            EnabledLocations(GetPrinterLocations(theApp.m_arrPrinters, theApp.m_strPrinter));
        m_nLocationID =
            ButtonOfLocation(FallbackLocation(LocationOfButton(m_nLocationID), enabled));
        ShowLocations(enabled);
        break;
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
    m_nLocationID = ButtonOfLocation(
        LocationForAction(ActionOfButton(m_nActionID), LocationOfButton(m_nLocationID)));
    UpdateControls();
    RequestStoredNames();
}

void CORVPS::RequestStoredNames() {
    const int request = ++m_nNamesRequest;
    // What was offered for another printer is no offer for this one.
    OnStoredNames(request, false, {});
    if (theApp.m_strPrinter.isEmpty())
        return;
    const std::string printer = theApp.m_strPrinter.toStdString();
    const Location location = LocationOfButton(m_nLocationID);
    // A thread asks CUPS on a connection of its own (the program's spooler serves the jobs
    // and the printer list on their workers). A test's spooler answers at once and is asked
    // here, so the thread never touches it (it may be gone before the thread ends).
    const bool cups = !SpoolerReplaced();
    std::optional<QueryEndpoint> known;
    if (!cups)
        known = EndpointOfQueue(GetSpooler(), printer);
    QPointer<CORVPS> page(this);
    std::thread([page, request, printer, location, cups, known] {
        std::optional<QueryEndpoint> endpoint = known;
        if (cups) {
            CupsSpooler own;
            endpoint = EndpointOfQueue(own, printer);
        }
        bool answered = false;
        QStringList names;
        if (endpoint) {
            const QueryResult result = PrinterQuery(*endpoint).List(location);
            answered = result.Answered();
            for (const StoredFile& file : result.answer.files)
                names << QFile::decodeName(QByteArray::fromStdString(file.name));
        }
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [page, request, answered, names] {
                    if (page)
                        page->OnStoredNames(request, answered, names);
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

void CORVPS::OnStoredNames(int request, bool answered, const QStringList& names) {
    if (request != m_nNamesRequest)
        return;  // asked again since, or about another printer
    m_bStoredNamesKnown = answered;
    m_arrStoredNames = names;
    auto* field = qobject_cast<QLineEdit*>(GetDlgItem(kNameField));
    if (!field)
        return;
    if (!answered) {
        field->setCompleter(nullptr);
        field->setToolTip(QString());
        return;
    }
    auto* completer = new QCompleter(names, field);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    field->setCompleter(completer);
    field->setToolTip(names.size() == 1 ? QString::fromUtf8(kOneStoredProfile)
                                        : QString::fromUtf8(kStoredProfiles).arg(names.size()));
}

void CORVPS::OnLocationDisk() {
    m_nLocationID = kLocationDisk;
    UpdateControls();
    if (m_nActionID == kActionDelete)
        RequestStoredNames();
}

QStringList CORVPS::FilePaths() const {
    QStringList paths;
    for (const ChosenProfile& file : m_arrFiles)
        paths << file.path;
    return paths;
}

void CORVPS::OnBrowse() {
    m_arrFiles.clear();
    ListResetContent(m_cbFiles);
    std::optional<QStringList> chosen = ModalHost::GetOpenFileNames(
        this, QString::fromUtf8(kFilter), QString::fromUtf8(kInitialFile));
    if (!chosen) {
        return;
    }
    ListResetContent(m_cbFiles);
    for (const QString& path : *chosen) {
        // Read once here: only a regular file is taken (a named pipe or a device would block
        // or never end), and what it says of itself stays with its item.
        ChosenProfile file = ChooseProfile(path, QLocale());
        if (file.FileError() != 0) {
            // What was taken so far stays listed; the rest of the choice is dropped.
            ModalHost::MessageBox(this, FileErrorText(file.FileError(), path), kMbIconWarning);
            return;
        }
        const int index = ListAddString(m_cbFiles, path);
        m_cbFiles->setItemData(index, ProfileToolTip(file.facts), Qt::ToolTipRole);
        m_arrFiles.push_back(std::move(file));
    }
    ListSetCurSel(m_cbFiles, 0);
}

void CORVPS::OnDownload() {
    if (m_nActionID != kActionDownload) {
        DeleteProfile();
        EmptyFileListAndName();
        RequestStoredNames();  // what the printer holds now
        return;
    }
    if (ListGetCount(m_cbFiles) == 0) {
        Box(QString::fromUtf8(kChooseFile), kMbIconError);
        return;
    }
    const std::vector<ChosenProfile> files = m_arrFiles;
    for (const ChosenProfile& file : files) {
        DownloadProfile(file);
        EmptyFileListAndName();
        if (WindowJobUser::MainWindowClosing()) {
            break;  // the program is ending: no further file is sent
        }
    }
}

void CORVPS::DownloadProfile(ChosenProfile file) {
    m_strStoreName = file.storeName;
    theApp.m_strFileName = m_strStoreName;
    if (theApp.m_strPrinter.isEmpty()) {
        Box(QString::fromUtf8(kNoPrinterInstalled), kMbIconError);
        return;
    }
    if (file.path.isEmpty()) {
        Box(QString::fromUtf8(kChooseFile), kMbIconError);
        return;
    }
    // A file that was read and is no profile (a picture renamed .icc, a download cut short)
    // goes only when the user says so; one that cannot be read is left to the channel.
    if (file.NeedsConfirmation() && Box(NotAProfileQuestion(file.storeName),
                                        kMbYesNo | kMbIconWarning | kMbDefButton2) != kIdYes) {
        return;
    }
    // A Linux file name may hold characters the printer's file system refuses; such a name
    // goes through the prompt like one that is too long.
    if (CheckStoreName(m_strStoreName) != NameProblem::None) {
        CFileNameDlg prompt(this, m_strStoreName);
        if (prompt.DoModal() != kIdOk) {
            return;
        }
        m_strStoreName = prompt.m_strFileName;
        theApp.m_strFileName = m_strStoreName;
    }

    JobRequest request = MakeDownloadRequest(theApp.m_strPrinter, LocationOfButton(m_nLocationID),
                                             m_strStoreName.toStdString(), file.path);
    // Where the printer can be asked (a socket:// queue), it is asked afterwards for the
    // stored file's size: a printer that did not keep it gets an error box, not a success.
    request.verify = VerifyMode::kSize;
    // The spooler's calls run off the user-interface thread: the windows keep working and
    // "Cancelar" answers at once, while the sheet takes no input.
    WindowJobUser user(this);
    PrintJobChannel channel(user);
    channel.SetPollInterval(m_nPollInterval);
    RunHoldingName(user, [&] { channel.SendDownloadJob(request); });
}

void CORVPS::DeleteProfile() {
    m_strStoreName = GetDlgItemText(this, kNameField);  // as typed: blanks are kept
    if (theApp.m_strPrinter.isEmpty()) {
        Box(QString::fromUtf8(kNoPrinterInstalled), kMbIconError);
        return;
    }
    const QString refusal = DeleteNameRefusal(m_strStoreName);
    if (!refusal.isEmpty()) {
        Box(refusal, kMbIconError);
        return;
    }
    JobRequest request =
        MakeDeleteRequest(theApp.m_strPrinter, LocationOfButton(m_nLocationID), m_strStoreName);
    // Where the printer can be asked, the delete job is watched out of the queue and the
    // printer asked whether the file is gone: one it still holds gets an error box.
    request.verify = VerifyMode::kSize;
    WindowJobUser user(this);
    PrintJobChannel channel(user);
    channel.SetPollInterval(m_nPollInterval);
    RunHoldingName(user, [&] { channel.SendDeleteJob(request); });
}

// Runs `send` on the job user's worker while holding this user's lock of the stored name on
// the printer (StoredNameLockKey), so that no other run of this user (the command line,
// another copy of the program) writes that file on that printer meanwhile. A run that holds
// it is waited for a moment; if it keeps it, a box says so and nothing is sent (no box when
// the wait was given up because the program is ending).
void CORVPS::RunHoldingName(WindowJobUser& user, const std::function<void()>& send) {
    const std::string key = StoredNameLockKey(theApp.m_strPrinter, LocationOfButton(m_nLocationID),
                                              m_strStoreName.toUtf8());
    const std::chrono::milliseconds wait(m_nNameLockWait);
    bool busy = false;
    user.Run([&] {
        NameLock lock;
        const NameLock::Result taken = lock.Take(key, wait, [&user](int milliseconds) {
            user.Pause(milliseconds);
            return !user.CancelRequested() && !user.Ending();
        });
        // Without a private folder to hold it there is no lock: the job goes unguarded, as
        // the program runs without its single-instance guard then.
        busy = taken == NameLock::kBusy;
        if (!busy)
            send();
    });
    if (busy && !user.CancelRequested() && !user.Ending() && !WindowJobUser::MainWindowClosing())
        Box(NameBusyText(m_strStoreName), kMbIconWarning);
}

}  // namespace orv
