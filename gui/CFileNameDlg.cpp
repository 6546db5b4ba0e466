#include "gui/CFileNameDlg.h"

#include <QLineEdit>

#include "core/StoreName.h"
#include "gui/CZQProfDlApp.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
CFileNameDlg::CFileNameDlg(QWidget* parent, const QString& proposed)
    : CDialog(kTemplateId, parent), m_strFileName(proposed) {}

bool CFileNameDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    setWindowTitle(QStringLiteral("Orvanta"));
    const QString text = StoreNameFormatMessage(m_strFileName);

    // The prompt is laid out larger than its template so the long label fits.
    setFixedSize(width() + 54, height() + 7);
    QWidget* ok = GetDlgItem(kOkButton);
    QWidget* label = GetDlgItem(kLabel);
    QWidget* field = GetDlgItem(kNameField);
    QRect okRect = ScreenToClient(this, GetWindowRect(ok)).translated(54, 9);
    MoveWindow(ok, okRect, true);
    QRect labelRect = ScreenToClient(this, GetWindowRect(label));
    labelRect.setWidth(labelRect.width() + 54);
    labelRect.setHeight(labelRect.height() + 9);
    MoveWindow(label, labelRect, true);
    QRect fieldRect = ScreenToClient(this, GetWindowRect(field));
    fieldRect.setLeft(labelRect.left());
    fieldRect.setRight(okRect.right());
    MoveWindow(field, fieldRect, true);

    SetDlgItemText(this, kLabel, text);
    m_strExt.clear();
    CZQProfDlApp::GetStoreNameExtension(m_strExt, m_strFileName);

    auto* edit = qobject_cast<QLineEdit*>(field);
    m_strName = m_strFileName;
    edit->setText(m_strName);
    edit->setFocus(Qt::OtherFocusReason);
    EditSetSel(edit, 0, static_cast<int>(m_strFileName.length() - m_strExt.length()));
    EditScrollCaret(edit);
    return false;
}

void CFileNameDlg::OnOK() {
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kNameField));
    m_strName = edit->text();
    m_strFileName = m_strName;

    QString typedExt;
    bool hasExt = CZQProfDlApp::GetStoreNameExtension(typedExt, m_strFileName);
    if (!hasExt || typedExt != m_strExt) {
        m_strFileName += m_strExt;
    }

    if (HasForbiddenNameCharacter(m_strFileName)) {
        ModalHost::MessageBox(this, QString::fromUtf8(kForbiddenCharactersMessage), kMbIconError);
        edit->setFocus(Qt::OtherFocusReason);
        EditSetSel(edit, 0, -1);
        EditScrollCaret(edit);
        return;
    }
    if (!CZQProfDlApp::IsValidStoreName(m_strFileName) || m_strFileName.isEmpty()) {
        ModalHost::MessageBox(this, StoreNameFormatMessage(m_strFileName), kMbIconWarning);
        edit->setText(m_strFileName);
        edit->setFocus(Qt::OtherFocusReason);
        EditSetSel(edit, 0,
                   static_cast<int>(m_strFileName.length() - (hasExt ? typedExt.length() : 0)));
        EditScrollCaret(edit);
        return;
    }
    EndDialog(kIdOk);
}

}  // namespace orv
