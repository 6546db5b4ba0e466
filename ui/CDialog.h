#pragma once

#include <QDialog>

#include "ui/DialogTemplate.h"

namespace orv {

// A dialog built from a template of the program's resources. Run it modally with DoModal()
// or create it modeless with Create(); OnInitDialog, OnOK and OnCancel may be replaced.
class CDialog : public QDialog {
    Q_OBJECT
public:
    explicit CDialog(int templateId, QWidget* parent = nullptr);
    ~CDialog() override;

    // Builds the window, runs OnInitDialog and the modal loop; returns kIdOk or kIdCancel
    // (or the value given to EndDialog).
    int DoModal();
    // Builds the window modeless with the given parent and shows it. False when the
    // template cannot be loaded.
    bool Create(QWidget* parent);
    virtual bool DestroyWindow();
    bool HasWindow() const { return created_; }

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result);

    QWidget* GetDlgItem(int id) const;
    const DialogTemplate& Template() const { return template_; }

protected:
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

private:
    bool BuildWindow();

    int templateId_;
    DialogTemplate template_;
    bool built_ = false;
    bool created_ = false;
    int result_ = 0;
};

}  // namespace orv
