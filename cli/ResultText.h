#pragma once

#include <QByteArray>
#include <QString>

namespace orv::cli {

// A field of a tab-separated result line (or a name in a message): a backslash, tab, newline
// and carriage return are written \\ \t \n \r, every other control byte and each byte that
// is not part of a UTF-8 character \xHH. No name can split a field or a line, and the line
// stays UTF-8; the bytes can be read back.
QString EscapedField(const QByteArray& bytes);
inline QString EscapedField(const QString& text) {
    return EscapedField(text.toUtf8());
}

}  // namespace orv::cli
