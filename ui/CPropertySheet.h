#pragma once

#include <QDialog>
#include <functional>
#include <vector>

class QTabWidget;
class QPushButton;

namespace orv {

class CPropertyPage;

// A modal property sheet: pages as tabs, with OK, Cancel and (when a help handler is set)
// Help. There is no Apply button.
class CPropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit CPropertySheet(const QString& caption, QWidget* parent = nullptr);

    void AddPage(CPropertyPage* page);
    // Help button and F1 call this; without a handler the sheet shows no Help button.
    void SetHelpHandler(std::function<void()> handler);
    // Runs the sheet modally with the first page selected; returns kIdOk or kIdCancel.
    int DoModal();

    void SetActivePage(int index);
    int GetActiveIndex() const;
    QTabWidget* Tabs() const { return tabs_; }
    // Once the sheet is closed no page is activated again, whatever the tabs do while the
    // sheet and its pages are taken apart.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Activate(int index);

    QTabWidget* tabs_;
    QPushButton* help_;
    std::vector<CPropertyPage*> pages_;
    std::function<void()> helpHandler_;
    bool closed_ = false;
};

}  // namespace orv
