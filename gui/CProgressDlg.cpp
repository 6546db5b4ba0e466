#include "gui/CProgressDlg.h"

#include <QProgressBar>
#include <QPushButton>

#include "ui/Controls.h"
#include "ui/ModalHost.h"
#include "ui/StringTable.h"

namespace orv {
namespace {
constexpr int kProgressTemplate = 126;
constexpr unsigned kProductNameString = 127;
}  // namespace

CProgressDlg::CProgressDlg(unsigned captionResId) : CProgressDlg(captionResId, kProgressTemplate) {}

CProgressDlg::CProgressDlg(unsigned captionResId, int templateId)
    : CDialog(templateId, nullptr),
      m_nCaptionResId(captionResId != 0 ? captionResId : kProductNameString) {
    // No system menu: the user has no way to close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

CProgressDlg::~CProgressDlg() {
    DestroyWindow();
}

bool CProgressDlg::Create(QWidget* parent) {
    QWidget* owner = GetTopLevelParent(parent);
    if (!owner) {
        owner = GetMainWindow();
        if (owner) {
            QWidget* popup = GetLastActivePopup(owner);
            if (popup && popup != this) {
                owner = popup;
            }
        }
    }
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, false);
        m_pOwner = owner;
        m_bOwnerDisabled = true;
    }
    // A window of the owner's (transient for it), so a window manager keeps it above the
    // owner also when the user clicks the disabled owner. Message boxes about the job do not
    // block it (see the modal host), so "Cancelar" stays in reach.
    QWidget* window = parent ? parent : owner;
    if (!CDialog::Create(window ? window->window() : nullptr)) {
        if (m_bOwnerDisabled) {
            EnableWindow(m_pOwner, true);
            m_bOwnerDisabled = false;
        }
        return false;
    }
    setEnabled(true);
    // Message boxes about the job open in the middle of the main window; the progress
    // window stands near its top so that "Cancelar" is never hidden behind one.
    if (owner) {
        const QRect area = owner->frameGeometry();
        move(area.center().x() - frameGeometry().width() / 2, area.top() + 8);
    }
    return true;
}

bool CProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_ctlProgress = qobject_cast<QProgressBar*>(GetDlgItem(kProgressBarId));
    if (m_ctlProgress) {
        m_ctlProgress->setRange(m_nLowerBound, m_nUpperBound);
        m_ctlProgress->setValue(m_nLowerBound);
    }
    if (auto* cancel = qobject_cast<QPushButton*>(GetDlgItem(kCancelButtonId))) {
        cancel->setDefault(false);
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, [this]() {
            m_bCancelRequested = true;
            // A message box about the job may be open; the user's cancel answers it too.
            ModalHost::DismissOpenMessageBox();
        });
    }
    setWindowTitle(LoadString(m_nCaptionResId));
    return true;
}

bool CProgressDlg::DestroyWindow() {
    if (m_bOwnerDisabled) {
        EnableWindow(m_pOwner, true);
        m_bOwnerDisabled = false;
    }
    return CDialog::DestroyWindow();
}

void CProgressDlg::EnableCancel(bool enable) {
    if (HasWindow()) {
        EnableDlgItem(this, kCancelButtonId, enable);
    }
}

void CProgressDlg::SetStatus(const QString& text) {
    if (HasWindow()) {
        SetDlgItemText(this, kStatusTextId, text);
    }
}

void CProgressDlg::SetPos(int pos) {
    if (!HasWindow()) {
        return;
    }
    PumpMessages();
    if (m_ctlProgress) {
        m_ctlProgress->setValue(pos);
    }
}

void CProgressDlg::StepIt() {
    if (!HasWindow()) {
        return;
    }
    PumpMessages();
    if (m_ctlProgress) {
        int next = m_ctlProgress->value() + m_nStepSize;
        // The bar wraps to its start when a step passes the end, as the native bar does.
        m_ctlProgress->setValue(next > m_nUpperBound ? m_nLowerBound : next);
    }
}

}  // namespace orv
