#pragma once

#include "gui/CORVAbout.h"
#include "gui/CORVPS.h"
#include "ui/CPropertySheet.h"

namespace orv {

// The program's one window: a modal sheet with the profile page and the About page, with
// OK, Cancel and Help and no Apply button.
class CORVPropSheet : public CPropertySheet {
    Q_OBJECT
public:
    explicit CORVPropSheet(QWidget* parent = nullptr);
    ~CORVPropSheet() override;

    CORVPS m_pageProfile;
    CORVAbout m_pageAbout;
};

// Builds the sheet, runs it modally and destroys it.
void RunPropertySheet();

}  // namespace orv
