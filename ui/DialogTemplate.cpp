/*
 * Reads dialog templates stored as JSON resources and converts their dialog-unit geometry to
 * pixels. LoadDialogTemplate fills a DialogTemplate with its controls; DialogFont and
 * DialogBaseUnits yield the font and its base units, which DialogUnitsToPixels takes with any
 * rectangle or size from the template.
 */
#include "ui/DialogTemplate.h"

#include <QFile>

#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "ui/Resources.h"

namespace orv {
namespace {

// Rounds half away from zero: 42 / 4 gives (42 + 2) / 4 = 11 and -42 / 4 gives (-42 - 2) / 4 =
// -11. The product is taken in long long, so number * numerator cannot overflow int.
int MulDiv(int number, int numerator, int denominator) {
    long long product = static_cast<long long>(number) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

QStringList ToStringList(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& v : value.toArray()) {
        list << v.toString();
    }
    return list;
}

}  // namespace

// Parses into a local template and assigns `out` only at the end, so `out` stays untouched when
// the file is missing or is not a JSON object. Absent keys fall back to empty text, zero or the
// defaults given here.
bool LoadDialogTemplate(int id, DialogTemplate& out) {
    EnsureResources();
    QFile file(QStringLiteral(":/templates/%1.json").arg(id));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return false;
    }
    QJsonObject root = doc.object();
    DialogTemplate tmpl;
    tmpl.id = id;
    tmpl.caption = root.value(QLatin1String("caption")).toString();
    tmpl.fontFace = root.value(QLatin1String("font")).toString(QStringLiteral("MS Sans Serif"));
    tmpl.pointSize = root.value(QLatin1String("pointSize")).toInt(8);
    QJsonArray size = root.value(QLatin1String("size")).toArray();
    tmpl.size = QSize(size.at(0).toInt(), size.at(1).toInt());
    for (const QJsonValue& v : root.value(QLatin1String("controls")).toArray()) {
        QJsonObject c = v.toObject();
        ControlTemplate control;
        control.id = c.value(QLatin1String("id")).toInt();
        control.kind = c.value(QLatin1String("kind")).toString();
        QJsonArray r = c.value(QLatin1String("rect")).toArray();
        control.rect = QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt());
        control.text = c.value(QLatin1String("text")).toString();
        control.style = ToStringList(c.value(QLatin1String("style")));
        control.radioGroup = c.value(QLatin1String("radioGroup")).toString();
        control.image = c.value(QLatin1String("image")).toString();
        tmpl.controls.push_back(control);
    }
    out = tmpl;
    return true;
}

// The template's fontFace is not used. A generic sans-serif family is taken at the template's
// point size, with 8 points when the size is zero or negative.
QFont DialogFont(const DialogTemplate& tmpl) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(tmpl.pointSize > 0 ? tmpl.pointSize : 8);
    return font;
}

QSize DialogBaseUnits(const QFont& font) {
    QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The width covers 52 letters, so width / 26 is twice the average, and + 1 then / 2 rounds it.
    // For example, 312 pixels gives 312 / 26 = 12 and (12 + 1) / 2 = 6.
    return QSize((width / 26 + 1) / 2, metrics.height());
}

// With base units (6, 13), x = 10 gives 10 * 6 / 4 = 15, and y = 20 gives 260 / 8 = 32.5, which
// rounds to 33.
QRect DialogUnitsToPixels(const QRect& du, const QSize& baseUnits) {
    return QRect(MulDiv(du.x(), baseUnits.width(), 4), MulDiv(du.y(), baseUnits.height(), 8),
                 MulDiv(du.width(), baseUnits.width(), 4),
                 MulDiv(du.height(), baseUnits.height(), 8));
}

QSize DialogUnitsToPixels(const QSize& du, const QSize& baseUnits) {
    return QSize(MulDiv(du.width(), baseUnits.width(), 4),
                 MulDiv(du.height(), baseUnits.height(), 8));
}

}  // namespace orv
