#pragma once

#include "ui/CPropertyPage.h"

namespace orv {

// The About page: version, copyright and legal lines from the settings file, and the
// maker's logo for the maker's own deployment.
class CORVAbout : public CPropertyPage {
    Q_OBJECT
public:
    enum : int {
        kLogo = 1097,
        kVersion = 1009,
        kCopyright = 1094,
        kCompany = 1095,
        kRights = 1098,
    };

    explicit CORVAbout(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    // Centres a control horizontally in the page; false when the page has no such control.
    bool CenterControl(int id);
};

// The product's own years, shown when the settings file names none.
inline constexpr const char* kDefaultCopyrightYears = "2024-2026";
inline constexpr const char* kCompanyLegalName = "Velmora Sistemas de Impresión, S.L.";

}  // namespace orv
