/*
 * Wraps QDialog around a resource template. BuildWindow loads the template and builds the controls
 * on the first DoModal or Create only; later calls reuse them. Buttons 1 and 2 feed the
 * overridable OnOK and OnCancel, which end the dialog through EndDialog. EndDialog stores the
 * result that DoModal returns.
 */
#include "ui/CDialog.h"

#include <QAbstractButton>

#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {

CDialog::CDialog(int templateId, QWidget* parent) : QDialog(parent), templateId_(templateId) {
    setObjectName(QString::number(templateId));
}

CDialog::~CDialog() = default;

bool CDialog::BuildWindow() {
    // A second DoModal or Create keeps the controls already built, so OnInitDialog then runs on
    // controls that hold their earlier state.
    if (built_) {
        return true;
    }
    if (!LoadDialogTemplate(templateId_, template_)) {
        return false;
    }
    QSize client = BuildControls(this, template_);
    setFixedSize(client);
    setWindowTitle(template_.caption);
    setSizeGripEnabled(false);
    // Buttons 1 and 2 are OK and Cancel of every dialog.
    if (auto* ok = qobject_cast<QAbstractButton*>(GetDlgItem(kIdOk))) {
        connect(ok, &QAbstractButton::clicked, this, [this]() { OnOK(); });
    }
    if (auto* cancel = qobject_cast<QAbstractButton*>(GetDlgItem(kIdCancel))) {
        connect(cancel, &QAbstractButton::clicked, this, [this]() { OnCancel(); });
    }
    built_ = true;
    return true;
}

int CDialog::DoModal() {
    if (!BuildWindow()) {
        return -1;
    }
    created_ = true;
    // Preset so that a loop ended without EndDialog still returns kIdCancel.
    result_ = kIdCancel;
    OnInitDialog();
    // exec's own result is not used: EndDialog(7), for example, ends the loop as Rejected, yet
    // DoModal returns 7.
    exec();
    created_ = false;
    return result_;
}

bool CDialog::Create(QWidget* parent) {
    // Reparenting keeps Qt::Dialog in the flags so the dialog stays a separate window rather than
    // becoming a child widget.
    if (parent && parent != parentWidget()) {
        setParent(parent, windowFlags() | Qt::Dialog);
    }
    if (!BuildWindow()) {
        return false;
    }
    created_ = true;
    OnInitDialog();
    show();
    return true;
}

// Only hides the window; the built controls stay, so a later Create shows them again.
bool CDialog::DestroyWindow() {
    if (!created_) {
        return false;
    }
    created_ = false;
    hide();
    return true;
}

bool CDialog::OnInitDialog() {
    return true;
}

void CDialog::OnOK() {
    EndDialog(kIdOk);
}

void CDialog::OnCancel() {
    EndDialog(kIdCancel);
}

void CDialog::EndDialog(int result) {
    result_ = result;
    done(result == kIdOk ? QDialog::Accepted : QDialog::Rejected);
}

QWidget* CDialog::GetDlgItem(int id) const {
    return orv::GetDlgItem(this, id);
}

}  // namespace orv
