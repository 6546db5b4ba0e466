/*
 * The template is loaded when the page is constructed, so the title and pixel size are known
 * before any controls exist. CreatePage builds the controls only on the first call. SetTitle emits
 * TitleChanged so the owning sheet can relabel the tab.
 */
#include "ui/CPropertyPage.h"

#include "ui/Controls.h"

namespace orv {

CPropertyPage::CPropertyPage(int templateId, QWidget* parent)
    : QWidget(parent), templateId_(templateId) {
    setObjectName(QString::number(templateId));
    loaded_ = LoadDialogTemplate(templateId_, template_);
    title_ = template_.caption;
}

void CPropertyPage::SetTitle(const QString& title) {
    title_ = title;
    emit TitleChanged();
}

bool CPropertyPage::CreatePage() {
    if (created_) {
        return true;
    }
    if (!loaded_) {
        return false;
    }
    QSize client = BuildControls(this, template_);
    setMinimumSize(client);
    created_ = true;
    OnInitDialog();
    return true;
}

QWidget* CPropertyPage::GetDlgItem(int id) const {
    return orv::GetDlgItem(this, id);
}

// This needs only the loaded template, not the controls, which is what lets the sheet size all its
// pages before any page has been created.
QSize CPropertyPage::TemplatePixelSize() const {
    return DialogUnitsToPixels(template_.size, DialogBaseUnits(DialogFont(template_)));
}

}  // namespace orv
