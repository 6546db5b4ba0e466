// The command line's tab-separated result lines: no name can forge a field or a line.
#include <gtest/gtest.h>

#include <QStringList>

#include "cli/ResultText.h"

namespace orv::cli {
namespace {

TEST(EscapedField, AHostileNameStaysOneField) {
    // A file name that would print a whole result line of its own for another printer.
    const QByteArray hostile = "x.icc\nAlpha_2000\tok.icc\tok.icc\tdisk\tdownloaded\t0.1\r\\";
    const QString field = EscapedField(hostile);
    EXPECT_EQ(field, QStringLiteral(
                         "x.icc\\nAlpha_2000\\tok.icc\\tok.icc\\tdisk\\tdownloaded\\t0.1\\r\\\\"));
    const QString line = QStringList{QStringLiteral("Alpha_1000"), field}.join(QLatin1Char('\t'));
    EXPECT_EQ(line.split(QLatin1Char('\t')).size(), 2);
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
}

TEST(EscapedField, BytesThatAreNotUtf8AreWrittenInHex) {
    const struct {
        QByteArray bytes;
        const char* shown;
    } cases[] = {
        {"caf\xe9.icc", "caf\\xe9.icc"},                                   // Latin-1
        {"caf\xc3\xa9.icc", "caf\xc3\xa9.icc"},                            // UTF-8 stays as it is
        {"\xe2\x82\xac\xf0\x9f\x8e\xa8", "\xe2\x82\xac\xf0\x9f\x8e\xa8"},  // 3 and 4 bytes
        {"a\xc3", "a\\xc3"},                                               // cut short
        {"\xc0\xaf", "\\xc0\\xaf"},                                        // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                               // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},                      // beyond U+10FFFF
        {"\x1b[31m\x7f", "\\x1b[31m\\x7f"},                                // control bytes
        {"plain name.icc", "plain name.icc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapedField(c.bytes), QString::fromUtf8(c.shown)) << c.shown;
}

}  // namespace
}  // namespace orv::cli
