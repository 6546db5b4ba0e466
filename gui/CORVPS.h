#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "core/LocationRules.h"
#include "core/PrinterCatalogue.h"
#include "core/ProfilePlan.h"
#include "ui/CPropertyPage.h"

class QComboBox;

namespace orv {

class WindowJobUser;

// The profile page: the user picks a printer, the action (download or delete) and the
// location, chooses profile files or types a stored name, and runs the action.
class CORVPS : public CPropertyPage {
    Q_OBJECT
public:
    enum : int {
        kPrinterList = 1001,
        kFileList = 1002,
        kRunButton = 1004,
        kTypeProfile = 1012,
        kNameField = 1017,
        kFilesLabel = 1020,
        kActionDownload = 1021,
        kLocationDisk = 1022,
        kLocationFlash = 1023,
        kLocationMemory = 1024,
        kActionDelete = 1029,
        kTypeGroup = 1080,
        kPrinterGroup = 1082,
        kLocationGroup = 1083,
        kActionGroup = 1092,
        kBrowse = 3,
    };

    explicit CORVPS(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    bool OnSetActive() override;

    // Loads the printer catalogue on a worker (the spooler may be slow or hung; the window
    // keeps answering) and shows it when it arrives; Descargar waits for it. A request while
    // one is loading is served next. `reportNone`: say so when no printer is supported;
    // `updates`: how many times the controls are updated once it is shown.
    void RequestPrinterList(bool reportNone, int updates);
    bool PrinterListLoading() const { return m_bListLoading; }
    // Lists the catalogue's printers and preselects the one chosen last. False when no
    // printer is supported; a failed enumeration is reported here and counts as listed.
    bool ShowPrinterList(const PrinterCatalogue& catalogue);
    void UpdateControls();
    void OnProfile();
    void OnBrowse();
    void OnDownload();
    void OnActionDownload();
    void OnActionDelete();
    void OnLocationDisk();

    void DownloadProfile(ChosenProfile file);
    void DeleteProfile();

    // Asks the selected printer, on a worker, which profiles it holds where a delete would
    // look (a printer on a socket:// link; core/PrinterQuery): the name field then offers
    // them (a completer; any name can still be typed) and its tooltip says how many there
    // are. Another printer, or one that cannot be asked, takes the offer away.
    void RequestStoredNames();
    // The names last offered, and whether the printer answered (tests).
    const QStringList& StoredNames() const { return m_arrStoredNames; }
    bool StoredNamesKnown() const { return m_bStoredNamesKnown; }

    // Pause between fetches of a watched job (tests use 0).
    void SetPollInterval(int milliseconds) { m_nPollInterval = milliseconds; }
    // How long a download or delete waits for another run of this user that stores or
    // deletes the same name on the same printer (3 s) before it says so and sends nothing.
    void SetNameLockWait(int milliseconds) { m_nNameLockWait = milliseconds; }

    // The radio buttons held: the action and the location (their control IDs).
    int m_nActionID = kActionDownload;
    int m_nLocationID = kLocationDisk;
    // The files chosen with Examinar, with what was read from each.
    std::vector<ChosenProfile> m_arrFiles;
    QStringList FilePaths() const;
    QString m_strStoreName;
    QComboBox* m_cbFiles = nullptr;
    QComboBox* m_pPrinterList = nullptr;

private:
    void OnPrinterList(const PrinterCatalogue& catalogue);
    void ShowLocations(const Locations& enabled);
    void CheckActionAndFileControls();
    void EmptyFileListAndName();
    int Box(const QString& text, unsigned style);
    void RunHoldingName(WindowJobUser& user, const std::function<void()>& send);

    int m_nPollInterval = 150;
    int m_nNameLockWait = 3000;
    struct ListRequest {
        bool wanted = false;
        bool reportNone = false;
        int updates = 0;
    };
    bool m_bListLoading = false;
    ListRequest m_loading;  // the list on its way
    ListRequest m_next;     // asked for while it was on its way

    void OnStoredNames(int request, bool answered, const QStringList& names);
    int m_nNamesRequest = 0;  // the latest question; older answers are dropped
    QStringList m_arrStoredNames;
    bool m_bStoredNamesKnown = false;
};

}  // namespace orv
