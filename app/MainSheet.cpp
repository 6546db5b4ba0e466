/*
 * Builds the two-page main sheet titled with the program name and routes Help to theApp.OnHelp. It
 * is registered as the main window only while it runs modally.
 */
#include "app/MainSheet.h"

#include "app/CZQProfDlApp.h"
#include "ui/CPropertyPage.h"
#include "ui/CPropertySheet.h"
#include "ui/Controls.h"

namespace orv {

void RunMainSheet() {
    CPropertySheet sheet(theApp.m_strAppName);
    CPropertyPage profile(128);
    CPropertyPage about(143);
    about.SetTitle(QStringLiteral("Acerca de"));
    sheet.AddPage(&profile);
    sheet.AddPage(&about);
    sheet.SetHelpHandler([]() { theApp.OnHelp(); });
    SetMainWindow(&sheet);
    sheet.DoModal();
    SetMainWindow(nullptr);
}

}  // namespace orv
