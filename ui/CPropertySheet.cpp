/*
 * Lays out a tab widget of pages above an OK/Cancel/Help button box. A page's controls are built
 * only when its tab is first activated, through currentChanged into Activate. DoModal selects the
 * first page. done sets closed_ and blocks tab signals so no page activates while the sheet
 * closes. While the sheet is disabled, closing and Escape are refused.
 */
#include "ui/CPropertySheet.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/CPropertyPage.h"
#include "ui/ModalHost.h"

namespace orv {

CPropertySheet::CPropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent), tabs_(new QTabWidget(this)) {
    setWindowTitle(caption);
    setObjectName(QStringLiteral("sheet"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("IDCANCEL"));
    help_ = buttons->addButton(QStringLiteral("Ayuda"), QDialogButtonBox::HelpRole);
    help_->setObjectName(QStringLiteral("IDHELP"));
    // Stays hidden until SetHelpHandler receives a non-empty handler.
    help_->setVisible(false);
    layout->addWidget(buttons);
    // The sheet's size follows the layout, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help_, &QPushButton::clicked, this, [this]() {
        if (helpHandler_) {
            helpHandler_();
        }
    });
    connect(tabs_, &QTabWidget::currentChanged, this, &CPropertySheet::Activate);
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    pages_.push_back(page);
    // Adding the first tab makes it current. Blocking signals keeps that from creating the page
    // now, so pages are built only from DoModal on.
    QSignalBlocker block(tabs_);
    tabs_->addTab(page, page->Title());
    connect(page, &CPropertyPage::TitleChanged, this,
            [this, page]() { tabs_->setTabText(tabs_->indexOf(page), page->Title()); });
    // Every page gets the largest template size, so the sheet keeps one size whichever tab shows.
    // For example, pages of 300x200 and 250x260 both get a minimum of 300x260.
    QSize size = page->TemplatePixelSize();
    for (CPropertyPage* p : pages_) {
        size = size.expandedTo(p->TemplatePixelSize());
    }
    for (CPropertyPage* p : pages_) {
        p->setMinimumSize(size);
    }
}

void CPropertySheet::SetHelpHandler(std::function<void()> handler) {
    helpHandler_ = std::move(handler);
    help_->setVisible(static_cast<bool>(helpHandler_));
}

int CPropertySheet::DoModal() {
    closed_ = false;
    // Re-enables the signals that a previous done blocked, so the sheet can be run again.
    tabs_->blockSignals(false);
    if (!pages_.empty()) {
        SetActivePage(0);
        // setCurrentIndex emits nothing when tab 0 is already current, so the first page is
        // activated explicitly as well.
        Activate(0);
    }
    // The sheet is the program's main window: it runs its own loop but blocks no other window,
    // so the progress window of a job stays usable while a message box blocks the sheet.
    setWindowModality(Qt::WindowModal);
    return exec() == QDialog::Accepted ? kIdOk : kIdCancel;
}

void CPropertySheet::SetActivePage(int index) {
    tabs_->setCurrentIndex(index);
}

int CPropertySheet::GetActiveIndex() const {
    return tabs_->currentIndex();
}

void CPropertySheet::Activate(int index) {
    // A closed sheet, or the -1 that an empty tab widget reports, activates nothing.
    if (closed_ || index < 0 || index >= static_cast<int>(pages_.size())) {
        return;
    }
    CPropertyPage* page = pages_[index];
    page->CreatePage();
    page->OnSetActive();
}

void CPropertySheet::keyPressEvent(QKeyEvent* event) {
    // F1 calls the handler only without modifiers and only when a handler is set. Every other key
    // gets the dialog's default handling.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier && helpHandler_) {
        helpHandler_();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace orv

namespace orv {

// While a job runs the sheet is disabled; it must not close under the job's feet.
void CPropertySheet::closeEvent(QCloseEvent* event) {
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CPropertySheet::done(int result) {
    closed_ = true;
    // Blocks the tab signals that may fire while the tabs and pages are taken apart after the
    // loop.
    tabs_->blockSignals(true);
    QDialog::done(result);
}

void CPropertySheet::reject() {
    // Escape and Cancel both arrive here, and both are ignored while a job has the sheet disabled.
    if (isEnabled()) {
        QDialog::reject();
    }
}

}  // namespace orv
