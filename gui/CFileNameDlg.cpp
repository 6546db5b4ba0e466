/*
 * Shows the store-as prompt: on opening it widens itself, fills in the proposed name and selects
 * it without its extension; on OK it checks the typed name and puts the original extension back
 * when needed. OnInitDialog records that extension in m_strExt, and OnOK reads it, so OnInitDialog
 * must run first. A name that fails CheckStoreName keeps the dialog open with a message box and a
 * fresh selection. Only a name that passes ends the dialog with kIdOk.
 */
#include "gui/CFileNameDlg.h"

#include <QLineEdit>

#include "core/ProfilePlan.h"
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
    // The OK button moves 54 right and 9 down, and the label grows by the same amounts.
    QRect okRect = ScreenToClient(this, GetWindowRect(ok)).translated(54, 9);
    MoveWindow(ok, okRect, true);
    QRect labelRect = ScreenToClient(this, GetWindowRect(label));
    labelRect.setWidth(labelRect.width() + 54);
    labelRect.setHeight(labelRect.height() + 9);
    MoveWindow(label, labelRect, true);
    QRect fieldRect = ScreenToClient(this, GetWindowRect(field));
    // The field then spans from the label's left edge to the moved OK button's right edge.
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
    // The selection covers the stem only, so typing replaces it and keeps the extension. For
    // example, a 12-character name with a 4-character extension gets its first 8 characters
    // selected.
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
    // A name with no extension, or with a different one, gets the original extension appended. A
    // typed "new" becomes "new" plus m_strExt.
    if (!hasExt || typedExt != m_strExt) {
        m_strFileName += m_strExt;
    }

    // The name is checked with its extension already restored.
    const NameProblem problem = CheckStoreName(m_strFileName);
    if (problem != NameProblem::None) {
        ModalHost::MessageBox(this, NameProblemText(problem, m_strFileName),
                              NameProblemStyle(problem));
        if (problem == NameProblem::Format)
            edit->setText(m_strFileName);
        edit->setFocus(Qt::OtherFocusReason);
        // A name against the 36.3 rule comes back whole with all but its extension selected;
        // one with a forbidden character is selected whole, to be typed over.
        EditSetSel(edit, 0,
                   problem == NameProblem::Format
                       ? static_cast<int>(m_strFileName.length() - (hasExt ? typedExt.length() : 0))
                       : -1);
        EditScrollCaret(edit);
        return;
    }
    EndDialog(kIdOk);
}

}  // namespace orv
