#include "gui/CORVPropSheet.h"

#include <QTabWidget>

#include "gui/CZQProfDlApp.h"
#include "ui/Controls.h"

namespace orv {

CORVPropSheet::CORVPropSheet(QWidget* parent) : CPropertySheet(theApp.m_strAppName, parent) {
    AddPage(&m_pageProfile);
    AddPage(&m_pageAbout);
    SetHelpHandler([]() { theApp.OnHelp(); });
}

// The pages are members; the tab widget must not delete them a second time. Taking the
// shown page out makes the tabs show another one: that must not activate it (a spooler call
// and perhaps a box after the window has gone).
CORVPropSheet::~CORVPropSheet() {
    Tabs()->blockSignals(true);
    m_pageAbout.setParent(nullptr);
    m_pageProfile.setParent(nullptr);
}

void RunPropertySheet() {
    CORVPropSheet sheet;
    SetMainWindow(&sheet);
    sheet.DoModal();
    SetMainWindow(nullptr);
}

}  // namespace orv
