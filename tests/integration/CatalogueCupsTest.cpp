// The printer catalogue over the queues of a private cupsd, named as the demo's printers, with
// the sample settings file that ships beside the program.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "app/CZQProfDlApp.h"
#include "platform/CupsSpooler.h"
#include "platform/ModulePath.h"
#include "support/CupsHarness.h"
#include "support/QtPrinters.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

using test::CupsHarness;

class CatalogueCupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness_.Ready()) << harness_.Error();
        // No job is sent: the queues need no printer behind them.
        const int port = CupsHarness::UnusedPort();
        ASSERT_TRUE(harness_.AddQueue("Alpha_1000", "Alpha 1000 PS", port));
        ASSERT_TRUE(harness_.AddQueue("Alpha_2000", "Alpha 2000 PS", port));
        ASSERT_TRUE(harness_.AddQueue("Office_Laser", "Office Laser PCL", port));
        ASSERT_TRUE(
            QFile::copy(ORVANTA_SOURCE_DIR "/dist/orvanta.ini", dir_.filePath("orvanta.ini")));
        SetModulePathForTesting(dir_.filePath("orvanta").toStdString());
        spooler_ = std::make_unique<CupsSpooler>();
        SetSpooler(spooler_.get());
        ModalHost::Reset();
        ModalHost::SetScripted(true);
        theApp.ResetState();
    }
    void TearDown() override {
        SetSpooler(nullptr);
        SetModulePathForTesting("");
        ModalHost::Reset();
        theApp.ResetState();
    }

    QStringList Items() const {
        QStringList items;
        for (int i = 0; i < ListGetCount(&list_); ++i)
            items << ListGetText(&list_, i);
        return items;
    }

    CupsHarness harness_;
    QTemporaryDir dir_;
    std::unique_ptr<CupsSpooler> spooler_;
    QComboBox list_;
};

TEST_F(CatalogueCupsTest, SupportedQueuesWithTheirLocations) {
    ASSERT_TRUE(theApp.FillPrinterList(&list_, QString()));
    EXPECT_EQ(Items(), (QStringList{"Alpha_1000", "Alpha_2000"}));
    EXPECT_EQ(theApp.m_arrPrinters, (QStringList{"Alpha_1000", "Alpha_2000"}));
    EXPECT_EQ(theApp.m_arrLocations, (QStringList{"Alpha_1000!D,F,M", "Alpha_2000!D"}));
    EXPECT_EQ(list_.currentText(), "Alpha_2000");  // the last one listed

    bool disk = false, flash = false, memory = false;
    theApp.GetPrinterLocations("Alpha_1000", disk, flash, memory);
    EXPECT_TRUE(disk && flash && memory);
    theApp.GetPrinterLocations("Alpha_2000", disk, flash, memory);
    EXPECT_TRUE(disk);
    EXPECT_FALSE(flash || memory);

    ASSERT_TRUE(theApp.FillPrinterList(&list_, "Alpha_1000"));
    EXPECT_EQ(list_.currentText(), "Alpha_1000");
    EXPECT_EQ(Items().size(), 2);
    EXPECT_TRUE(ModalHost::Shown().empty());
}

TEST_F(CatalogueCupsTest, CupsdGoneLeavesTheListEmptyWithAWarning) {
    ASSERT_TRUE(harness_.StopCups());
    EXPECT_TRUE(theApp.FillPrinterList(&list_, "Alpha_1000"));
    EXPECT_EQ(ListGetCount(&list_), 0);
    EXPECT_TRUE(theApp.m_arrPrinters.isEmpty());
    ASSERT_EQ(ModalHost::Shown().size(), 1u);
    EXPECT_EQ(ModalHost::Shown()[0].text,
              "Could not enum Printer info:: pcbNeeded = 0::Bug size = 84");
    EXPECT_EQ(ModalHost::Shown()[0].style, kMbIconWarning);
}

}  // namespace
}  // namespace orv
