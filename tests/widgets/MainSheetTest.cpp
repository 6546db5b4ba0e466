// The main sheet closed from each of its tabs: it ends at once, activating no page again
// (which would ask the spooler for printers and could open a box after the window has gone).
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "gui/CORVPropSheet.h"
#include "gui/CZQProfDlApp.h"
#include "platform/ModulePath.h"
#include "support/GuiWait.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

class MainSheetTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ModalHost::Reset();
        ModalHost::SetScripted(true);
        theApp.ResetState();
        // No settings file: every activation of the profile page says no printer was found.
        SetModulePathForTesting(dir_.filePath("orvanta").toStdString());
    }
    void TearDown() override {
        SetModulePathForTesting("");
        ModalHost::Reset();
    }
    QTemporaryDir dir_;
};

TEST_P(MainSheetTest, ClosingFromATabActivatesNoPage) {
    const int tab = GetParam();
    std::size_t shownWhenClosed = 0;
    {
        CORVPropSheet sheet;
        QTimer::singleShot(0, &sheet, [&] {
            // The activation's printer list arrives from a worker.
            ASSERT_TRUE(test::WaitFor([&] { return !sheet.m_pageProfile.PrinterListLoading(); }));
            sheet.SetActivePage(tab);
            shownWhenClosed = ModalHost::Shown().size();
            QMetaObject::invokeMethod(&sheet, "reject");
        });
        sheet.DoModal();
    }
    ASSERT_GE(shownWhenClosed, 1u) << "the profile page was activated when the sheet opened";
    EXPECT_EQ(ModalHost::Shown().size(), shownWhenClosed);
}

INSTANTIATE_TEST_SUITE_P(Tabs, MainSheetTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "AcercaDe" : "PostScript"; });

}  // namespace
}  // namespace orv
