/*
 * Tests the store-name checks of CZQProfDlApp. The static IsValidStoreName applies a 36.3 rule in
 * bytes to the part after the last slash: at most 36 bytes before the dot and at most 3 after it.
 * A name with no dot passes at 3 bytes and fails at 4. An empty stem fails, while an empty name
 * passes. GetStoreNameExtension returns the text from the last dot of the whole string, which can
 * include folder names.
 */
#include <gtest/gtest.h>

#include "gui/CZQProfDlApp.h"

namespace orv {
namespace {

struct NameCase {
    const char* name;
    bool valid;
};

// 36 + ".icc" = 40 bytes pass and 37 + ".icc" fail. A folder prefix doesn't count toward the
// length.
TEST(StoreName, ThirtySixDotThreeRule) {
    const NameCase cases[] = {
        {"ABCDEFGH.TXT", true},
        {"abcdefghijklmnopqrstuvwxyz0123456789.icc", true},    // 40 bytes in all
        {"abcdefghijklmnopqrstuvwxyz0123456789a.icc", false},  // 41 bytes
        {"PROFILE.ICCX", false},
        {".TXT", false},
        {"ABC", true},
        {"ABCD", false},
        {"", true},  // empty passes the rule; the prompt refuses it separately
        {"PROFILE.", true},
        {"/home/ana/perfiles/sRGB.icc", true},
        {"/home/ana/perfiles.d/sRGB", false},  // the only dot is in a folder name
        {"/home/ana/abcdefghijklmnopqrstuvwxyz0123456789.icc", true},
        {"/home/ana/abcdefghijklmnopqrstuvwxyz0123456789a.icc", false},
        {"/srv/.icc", false},
        // Lengths count bytes: 20 two-byte letters and ".icc" are 44 bytes.
        {"\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1"
         "\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1.icc",
         false},
    };
    for (const NameCase& c : cases) {
        // The text passes through QString, but the rule measures its UTF-8 bytes: 20 "ñ" are 40
        // bytes, which is over 36.
        EXPECT_EQ(CZQProfDlApp::IsValidStoreName(QString::fromUtf8(c.name)), c.valid) << c.name;
    }
}

TEST(StoreName, ExtensionFromTheLastDot) {
    struct ExtCase {
        const char* name;
        bool found;
        const char* ext;
    } const cases[] = {
        {"PROFILE.ICC", true, ".ICC"},    {"PROFILE.", true, "."},
        {"PROFILE", false, "unchanged"},  {"a.b.icc", true, ".icc"},
        {"/dir.d/name", true, ".d/name"},
    };
    CZQProfDlApp app;
    for (const ExtCase& c : cases) {
        // The preset value shows whether a call that finds no dot leaves the output untouched.
        QString ext = QStringLiteral("unchanged");
        EXPECT_EQ(app.GetStoreNameExtension(ext, QString::fromUtf8(c.name)), c.found) << c.name;
        EXPECT_EQ(ext, QString::fromUtf8(c.ext)) << c.name;
    }
}

}  // namespace
}  // namespace orv
