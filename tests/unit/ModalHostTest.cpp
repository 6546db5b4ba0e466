#include <gtest/gtest.h>

#include <QRegularExpression>

#include "ui/ModalHost.h"

namespace orv {
namespace {

TEST(ModalHost, QueuedAnswersAreTakenInOrderAndRecorded) {
    ModalHost::Reset();
    ModalHost::SetNextAnswer(kIdRetry);
    ModalHost::SetNextAnswer(kIdCancel);
    EXPECT_EQ(ModalHost::MessageBox(nullptr, "a", kMbRetryCancel), kIdRetry);
    EXPECT_EQ(ModalHost::MessageBox(nullptr, "b", kMbRetryCancel), kIdCancel);
    ASSERT_EQ(ModalHost::Shown().size(), 2u);
    EXPECT_EQ(ModalHost::Shown()[1].text, "b");
    EXPECT_EQ(ModalHost::Shown()[1].caption, "Orvanta");
    EXPECT_EQ(ModalHost::Shown()[1].style, unsigned{kMbRetryCancel});
    ModalHost::Reset();
}

// Linux names are case-sensitive and profiles often come as .ICC: the dialog's filter takes
// every case of the extensions and nothing else.
TEST(ModalHost, FileFilterMatchesExtensionsInAnyCase) {
    const QString filter = QtFileFilter("rgbSource / Simulation (*.icm; *.icc)|*.icm; *.icc||");
    const QRegularExpression shape("^rgbSource / Simulation \\((.*)\\)$");
    const QRegularExpressionMatch match = shape.match(filter);
    ASSERT_TRUE(match.hasMatch()) << filter.toStdString();
    auto matches = [&](const QString& name) {
        for (const QString& pattern : match.captured(1).split(' ', Qt::SkipEmptyParts)) {
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                    .match(name)
                    .hasMatch())
                return true;
        }
        return false;
    };
    for (const char* name : {"sRGB.icc", "SRGB.ICC", "a.Icm", "b.ICM"})
        EXPECT_TRUE(matches(name)) << name;
    for (const char* name : {"a.txt", "a.icc.txt", "icc"})
        EXPECT_FALSE(matches(name)) << name;
}

}  // namespace
}  // namespace orv
