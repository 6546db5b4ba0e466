#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

namespace orv {

// One control of a dialog template, placed in dialog units.
struct ControlTemplate {
    int id = 0;
    // static, edit, button, defbutton, radio, groupbox, combo, progress, bitmap
    QString kind;
    QRect rect;  // dialog units
    QString text;
    QStringList style;   // tabstop, group, border, sorted, vscroll, disabled, hidden, center,
                         // autohscroll, auto, sunken
    QString radioGroup;  // automatic radio buttons uncheck the others of their group
    QString image;       // bitmap resource for bitmap controls

    bool Has(const char* flag) const { return style.contains(QLatin1String(flag)); }
};

struct DialogTemplate {
    int id = 0;
    QString caption;
    QString fontFace;
    int pointSize = 8;
    QSize size;  // dialog units
    std::vector<ControlTemplate> controls;
};

// Loads template `id` from the program's resources (:/templates/<id>.json).
bool LoadDialogTemplate(int id, DialogTemplate& out);

// The dialog font of a template. "MS Sans Serif" is not on Linux: the nearest sans-serif
// font at the same point size stands in for it.
QFont DialogFont(const DialogTemplate& tmpl);

// Dialog base units of a font: the average width of the alphabet's letters and the font's
// height, as the original window system measures them.
QSize DialogBaseUnits(const QFont& font);

// Dialog units to pixels with the given base units (x * cx / 4, y * cy / 8, rounded).
QRect DialogUnitsToPixels(const QRect& du, const QSize& baseUnits);
QSize DialogUnitsToPixels(const QSize& du, const QSize& baseUnits);

}  // namespace orv
