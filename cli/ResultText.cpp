#include "cli/ResultText.h"

namespace orv::cli {
namespace {

bool Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the UTF-8 character that starts at `at`, or 0 when the bytes there are none
// (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
int Utf8Length(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
    };
    const unsigned char lead = byte(at);
    int length = lead >= 0xC2 && lead <= 0xDF   ? 2
                 : lead >= 0xE0 && lead <= 0xEF ? 3
                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                : 0;
    // The second byte's range rules out overlong forms, surrogates and code points too large.
    const unsigned char second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!Continuation(byte(at + i)))
            return 0;
    }
    return length;
}

}  // namespace

QString EscapedField(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            const int length = Utf8Length(bytes, i);
            if (length > 0) {
                out += bytes.mid(i, length);
                i += length;
                continue;
            }
        }
        ++i;
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return QString::fromUtf8(out);
}

}  // namespace orv::cli
