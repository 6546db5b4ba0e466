#pragma once

#include <QString>
#include <QStringList>

#include "core/LocationRules.h"
#include "ui/CPropertyPage.h"

class QComboBox;

namespace orv {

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
        kActionDownload = kChoiceDownload,
        kLocationDisk = kChoiceDisk,
        kLocationFlash = kChoiceFlash,
        kLocationMemory = kChoiceMemory,
        kActionDelete = kChoiceDelete,
        kTypeGroup = 1080,
        kPrinterGroup = 1082,
        kLocationGroup = 1083,
        kActionGroup = 1092,
        kBrowse = 3,
    };

    explicit CORVPS(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    bool OnSetActive() override;

    // Lists the catalogue's printers and preselects the one chosen last. False when no
    // printer is supported; a failed enumeration is reported here and counts as listed.
    bool FillPrinterList();
    void UpdateControls();
    void OnProfile();
    void OnBrowse();
    void OnDownload();
    void OnActionDownload();
    void OnActionDelete();
    void OnLocationDisk();

    void DownloadProfile();
    void DeleteProfile();

    // Pause between fetches of a watched job (tests use 0).
    void SetPollInterval(int milliseconds) { m_nPollInterval = milliseconds; }

    int m_nActionID = kActionDownload;
    int m_nLocationID = kLocationDisk;
    QStringList m_arrFilePaths;
    QStringList m_arrFileNames;
    QString m_strFilePath;
    QString m_strStoreName;
    QComboBox* m_cbFiles = nullptr;
    QComboBox* m_pPrinterList = nullptr;

private:
    void DoDataExchange();
    void CheckActionAndFileControls();
    void EmptyFileListAndName();
    int Box(const QString& text, unsigned style);

    int m_nPollInterval = 150;
};

}  // namespace orv
