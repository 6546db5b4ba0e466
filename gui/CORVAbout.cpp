#include "gui/CORVAbout.h"

#include "core/Settings.h"
#include "platform/IniReader.h"
#include "platform/ModulePath.h"
#include "ui/Controls.h"

namespace orv {
namespace {
constexpr int kAboutTemplate = 143;
constexpr std::size_t kValueBuffer = 256;
}  // namespace

CORVAbout::CORVAbout(QWidget* parent) : CPropertyPage(kAboutTemplate, parent) {
    // The template's caption is "About"; the tab shows the Spanish title.
    SetTitle(QStringLiteral("Acerca de"));
}

bool CORVAbout::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    std::string directory;
    if (!GetModuleDirectory(directory)) {
        return false;  // the template's texts and places stay
    }
    std::string path;
    GetIniFilePath(path);
    const IniFile settings(path);

    std::string value;
    ReadIniString(value, kValueBuffer, "VersionInfo", "VersionNo", "Orvanta  v0.0.0", settings);
    SetDlgItemText(this, kVersion, QString::fromUtf8(value));
    ReadIniString(value, kValueBuffer, "VersionInfo", "Copyright", kDefaultCopyrightYears,
                  settings);
    SetDlgItemText(this, kCopyright,
                   QStringLiteral("Copyright © %1").arg(QString::fromUtf8(value)));
    SetDlgItemText(this, kCompany, QString::fromUtf8(kCompanyLegalName));
    SetDlgItemText(this, kRights, QStringLiteral("All rights reserved."));

    // The empty default means that a missing Company key hides the logo.
    ReadIniString(value, kValueBuffer, "VersionInfo", "Company", "", settings);
    const int lines[] = {kVersion, kCopyright, kCompany, kRights};
    if (value == "VELMORA") {
        CenterControl(kLogo);
    } else {
        ShowDlgItem(this, kLogo, false);
        for (int id : lines) {
            QWidget* control = GetDlgItem(id);
            MoveWindow(control, ScreenToClient(this, GetWindowRect(control)).translated(0, -50),
                       true);
        }
    }
    for (int id : lines) {
        CenterControl(id);
    }
    return true;
}

bool CORVAbout::CenterControl(int id) {
    QWidget* control = GetDlgItem(id);
    if (!control) {
        return false;
    }
    const QRect rect = ScreenToClient(this, GetWindowRect(control));
    const QRect page = ScreenToClient(this, GetWindowRect(this));
    // h is the page's horizontal centre and w is half the control's width. For example, a page at
    // left 0 and 400 wide gives 200; a control 121 wide gives w 60, so it lands at 140 with width
    // 120, and an odd width shrinks by one.
    const int h = (page.left() + page.width()) / 2;
    const int w = rect.width() / 2;
    MoveWindow(control, QRect(h - w, rect.top(), 2 * w, rect.height()), true);
    return true;
}

}  // namespace orv
