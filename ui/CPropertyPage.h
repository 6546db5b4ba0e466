#pragma once

#include <QWidget>

#include "ui/DialogTemplate.h"

namespace orv {

// A page of a property sheet, built from a template when the sheet first shows it.
class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyPage(int templateId, QWidget* parent = nullptr);

    // The tab title; the template's caption unless set.
    QString Title() const { return title_; }
    void SetTitle(const QString& title);

    // Builds the controls and runs OnInitDialog; done once, when the page is first shown.
    bool CreatePage();
    bool HasWindow() const { return created_; }

    virtual bool OnInitDialog() { return true; }
    virtual bool OnSetActive() { return true; }

    QWidget* GetDlgItem(int id) const;
    const DialogTemplate& Template() const { return template_; }
    QSize TemplatePixelSize() const;

signals:
    void TitleChanged();

private:
    int templateId_;
    DialogTemplate template_;
    QString title_;
    bool loaded_ = false;
    bool created_ = false;
};

}  // namespace orv
