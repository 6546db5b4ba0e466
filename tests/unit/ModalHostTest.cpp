#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orv
