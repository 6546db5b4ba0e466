#pragma once

#include <QPointer>
#include <QString>

#include "ui/CDialog.h"

class QProgressBar;

namespace orv {

// The small modeless window shown while a download is watched in the queue. While it
// exists the program's main window takes no input. It has no way to close itself; its one
// button, "Cancelar", asks the job's owner to give up the job.
class CProgressDlg : public CDialog {
    Q_OBJECT
public:
    // The controls of its template.
    enum : int {
        kCancelButtonId = 1006,
        kProgressBarId = 1005,
        kStatusTextId = 1008,
    };

    explicit CProgressDlg(unsigned captionResId = 0);
    ~CProgressDlg() override;

    bool Create(QWidget* parent);
    bool DestroyWindow() override;
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    void SetStatus(const QString& text);
    // "Cancelar" is usable only while there is a job to give up.
    void EnableCancel(bool enable);
    void SetPos(int pos);
    void StepIt();

    // True once the user pressed "Cancelar".
    bool CancelRequested() const { return m_bCancelRequested; }

    // For tests and the owner: the window disabled while this dialog exists.
    QWidget* Owner() const { return m_pOwner; }
    QProgressBar* Bar() const { return m_ctlProgress; }

protected:
    // With another dialog template (tests: one that cannot be loaded).
    CProgressDlg(unsigned captionResId, int templateId);

private:
    QProgressBar* m_ctlProgress = nullptr;
    unsigned m_nCaptionResId;
    int m_nLowerBound = 0;
    int m_nUpperBound = 10000;
    int m_nStepSize = 1;
    bool m_bOwnerDisabled = false;
    QPointer<QWidget> m_pOwner;
    bool m_bCancelRequested = false;
};

}  // namespace orv
