/*
 * Checks and amends the names under which a file is stored on the printer. It applies the 36.3
 * length rule to the name's UTF-8 bytes, tests for the characters the printer refuses, and appends
 * a proposed extension. The messages are Spanish UTF-8 literals, and the format message names the
 * file through %1.
 */
#include "core/StoreName.h"

#include <QByteArray>

namespace orv {

const char kForbiddenCharactersMessage[] =
    "Los nombres de archivo no pueden tener los siguientes caracteres: \n\\?*/:\"<>|";

namespace {

const char kFormatMessage[] =
    "Los nombres de archivos deberán poseer el formato 36.3 (36 o menos caracteres, seguidos "
    "por un punto y una extensión de a lo más 3 caracteres). Ingrese el nombre de archivo con "
    "el cual desea guardar %1 en la impresora:";

}  // namespace

bool PassesStoreNameRule(const QString& name) {
    return PassesStoreNameRule(name.toUtf8());
}

bool PassesStoreNameRule(const QByteArray& bytes) {
    qsizetype slash = bytes.lastIndexOf('/');
    QByteArray filePart = slash >= 0 ? bytes.mid(slash + 1) : bytes;
    qsizetype dot = bytes.lastIndexOf('.');
    QByteArray ext = dot >= 0 ? bytes.mid(dot + 1) : bytes;
    // The extension starts after the last dot anywhere in the name; with no dot it is the whole
    // name, so "abcd" fails and "abc" passes. "profile.icc" passes: 11 bytes, extension 3, and 11
    // is not 4. ".ic" fails because its 3 bytes equal the 2-byte extension plus one.
    return filePart.size() <= 40 && ext.size() <= 3 && filePart.size() != ext.size() + 1;
}

bool HasForbiddenNameCharacter(const QString& name) {
    // The test searches for each of the nine characters in turn and stops at the first one found.
    for (QChar c : QStringLiteral("\\/:*?\"<>|")) {
        if (name.contains(c)) {
            return true;
        }
    }
    return false;
}

bool StoreNameExtension(const QString& name, QString& ext) {
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return false;
    }
    // The extension includes its dot: "a.icc" gives ".icc".
    ext = name.mid(dot);
    return true;
}

QString AmendStoreName(const QString& typed, const QString& proposedExt) {
    QString typedExt;
    // The comparison is case-sensitive. With ".icc" proposed, "a.icc" stays as typed, "a.ICC"
    // becomes "a.ICC.icc", and "a" becomes "a.icc".
    if (!StoreNameExtension(typed, typedExt) || typedExt != proposedExt) {
        return typed + proposedExt;
    }
    return typed;
}

QString StoreNameFormatMessage(const QString& name) {
    return QString::fromUtf8(kFormatMessage).arg(name);
}

}  // namespace orv
