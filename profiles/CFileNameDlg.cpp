/*
 * Prompts for the name a file will be stored under on the printer, reading and writing
 * theApp.m_strFileName. OnInitDialog enlarges the template, shows the format message and selects
 * the name without its extension. OnOK takes the typed name and puts the original extension back
 * when it was dropped or changed. It refuses names with forbidden characters or of invalid form
 * and keeps the dialog open; otherwise it ends the dialog with kIdOk.
 */
#include "profiles/CFileNameDlg.h"

#include <QLineEdit>

#include "app/CZQProfDlApp.h"
#include "profiles/StoreName.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
CFileNameDlg::CFileNameDlg(QWidget* parent) : CDialog(kTemplateId, parent) {}

bool CFileNameDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    setWindowTitle(QStringLiteral("Orvanta"));
    const QString text = StoreNameFormatMessage(theApp.m_strFileName);

    // The prompt is laid out larger than its template so the long label fits.
    setFixedSize(width() + 54, height() + 7);
    QWidget* ok = GetDlgItem(kOkButton);
    QWidget* label = GetDlgItem(kLabel);
    QWidget* field = GetDlgItem(kNameField);
    // The OK button moves right and down by the amounts the dialog grew, so it keeps its place
    // near the corner.
    QRect okRect = ScreenToClient(this, GetWindowRect(ok)).translated(54, 9);
    MoveWindow(ok, okRect, true);
    QRect labelRect = ScreenToClient(this, GetWindowRect(label));
    labelRect.setWidth(labelRect.width() + 54);
    labelRect.setHeight(labelRect.height() + 9);
    MoveWindow(label, labelRect, true);
    QRect fieldRect = ScreenToClient(this, GetWindowRect(field));
    // The field stretches from the label's left edge to the OK button's right edge.
    fieldRect.setLeft(labelRect.left());
    fieldRect.setRight(okRect.right());
    MoveWindow(field, fieldRect, true);

    SetDlgItemText(this, kLabel, text);
    m_strExt.clear();
    // m_strExt keeps the original name's extension so that OnOK can restore it.
    theApp.GetStoreNameExtension(m_strExt, theApp.m_strFileName);

    auto* edit = qobject_cast<QLineEdit*>(field);
    m_strName = theApp.m_strFileName;
    edit->setText(m_strName);
    edit->setFocus(Qt::OtherFocusReason);
    // Only the stem is selected, so typing replaces the name but keeps the extension. An
    // 11-character name with a 4-character extension selects the first 7.
    EditSetSel(edit, 0, static_cast<int>(theApp.m_strFileName.length() - m_strExt.length()));
    EditScrollCaret(edit);
    return false;
}

void CFileNameDlg::OnOK() {
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kNameField));
    m_strName = edit->text();
    theApp.m_strFileName = m_strName;

    QString typedExt;
    bool hasExt = theApp.GetStoreNameExtension(typedExt, theApp.m_strFileName);
    // A name typed without an extension, or with a different one, gets the original extension
    // appended after whatever was typed.
    if (!hasExt || typedExt != m_strExt) {
        theApp.m_strFileName += m_strExt;
    }

    if (HasForbiddenNameCharacter(theApp.m_strFileName)) {
        ModalHost::MessageBox(this, QString::fromUtf8(kForbiddenCharactersMessage), kMbIconError);
        edit->setFocus(Qt::OtherFocusReason);
        EditSetSel(edit, 0, -1);
        EditScrollCaret(edit);
        return;
    }
    // The field is refilled with the name as it now stands, with any appended extension, so the
    // user edits what was checked.
    if (!CZQProfDlApp::IsValidStoreName(theApp.m_strFileName) || theApp.m_strFileName.isEmpty()) {
        ModalHost::MessageBox(this, StoreNameFormatMessage(theApp.m_strFileName), kMbIconWarning);
        edit->setText(theApp.m_strFileName);
        edit->setFocus(Qt::OtherFocusReason);
        EditSetSel(
            edit, 0,
            static_cast<int>(theApp.m_strFileName.length() - (hasExt ? typedExt.length() : 0)));
        EditScrollCaret(edit);
        return;
    }
    // Only a name that passed both checks reaches here, already stored in theApp.m_strFileName for
    // the caller.
    EndDialog(kIdOk);
}

}  // namespace orv
