#pragma once

#include <QString>

#include "core/StoreName.h"
#include "ui/CDialog.h"

namespace orv {

// The store-as prompt: asks for the name under which a file is stored on the printer when
// its own name does not fit the printer's file system. The proposed name comes in with the
// constructor; the accepted one is m_strFileName once DoModal has returned kIdOk.
class CFileNameDlg : public CDialog {
    Q_OBJECT
public:
    // Its template and controls.
    enum : int {
        kTemplateId = 137,
        kOkButton = 1,
        kNameField = 1010,
        kLabel = 1032,
    };

    explicit CFileNameDlg(QWidget* parent = nullptr, const QString& proposed = QString());

    bool OnInitDialog() override;
    void OnOK() override;

    QString m_strFileName;  // the proposed, then the accepted store name
    QString m_strName;
    QString m_strExt;
};

}  // namespace orv
