// The printer catalogue over the queues of a private cupsd, named as the demo's printers, with
// the sample settings file that ships beside the program.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "gui/CORVPS.h"
#include "gui/CZQProfDlApp.h"
#include "platform/CupsSpooler.h"
#include "platform/ModulePath.h"
#include "support/CupsHarness.h"
#include "support/QtPrinters.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

using test::CupsHarness;

// Each test gets a private cupsd with three queues and a temporary directory holding a copy of the
// shipped settings file; the page is built lazily and reused across fills.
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
        // The module path names a file in the temporary directory, next to the copied orvanta.ini.
        SetModulePathForTesting(dir_.filePath("orvanta").toStdString());
        spooler_ = std::make_unique<CupsSpooler>();
        // Fill reads the catalogue through GetSpooler, so the spooler must be installed before any
        // test runs; TearDown clears it before spooler_ is destroyed.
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

    // The page's printer list, filled with `remembered` preselected.
    bool Fill(const QString& remembered) {
        if (!page_) {
            page_ = std::make_unique<CORVPS>();
            // Boxes shown while the page is built are cleared, so Shown() holds only what filling
            // the list reports.
            page_->CreatePage();
            ModalHost::ClearShown();
        }
        // Fill sets the remembered printer before the list is shown, so ShowPrinterList can
        // preselect it.
        theApp.m_strPrinter = remembered;
        return page_->ShowPrinterList(LoadPrinterCatalogue(GetSpooler()));
    }
    QComboBox& List() const {
        return *qobject_cast<QComboBox*>(page_->GetDlgItem(CORVPS::kPrinterList));
    }
    QStringList Items() const {
        QStringList items;
        for (int i = 0; i < ListGetCount(&List()); ++i)
            items << ListGetText(&List(), i);
        return items;
    }

    CupsHarness harness_;
    QTemporaryDir dir_;
    std::unique_ptr<CupsSpooler> spooler_;
    std::unique_ptr<CORVPS> page_;
};

TEST_F(CatalogueCupsTest, SupportedQueuesWithTheirLocations) {
    ASSERT_TRUE(Fill(QString()));
    // Office_Laser exists as a queue but is not listed, and is absent from m_arrPrinters too.
    EXPECT_EQ(Items(), (QStringList{"Alpha_1000", "Alpha_2000"}));
    EXPECT_EQ(theApp.m_arrPrinters,
              (std::vector<CatalogueEntry>{{"Alpha_1000", "D,F,M"}, {"Alpha_2000", "D"}}));
    EXPECT_EQ(List().currentText(), "Alpha_2000");  // the last one listed

    // The location string "D,F,M" gives three true flags, and "D" gives only the first.
    EXPECT_EQ(GetPrinterLocations(theApp.m_arrPrinters, "Alpha_1000"),
              (Locations{true, true, true}));
    EXPECT_EQ(GetPrinterLocations(theApp.m_arrPrinters, "Alpha_2000"),
              (Locations{true, false, false}));

    // The second fill reuses the page, so a count of 2 shows the list is rebuilt rather than
    // appended to.
    ASSERT_TRUE(Fill("Alpha_1000"));
    EXPECT_EQ(List().currentText(), "Alpha_1000");
    EXPECT_EQ(Items().size(), 2);
    EXPECT_TRUE(ModalHost::Shown().empty());
}

TEST_F(CatalogueCupsTest, CupsdGoneLeavesTheListEmptyWithAWarning) {
    ASSERT_TRUE(Fill("Alpha_1000"));
    ASSERT_TRUE(harness_.StopCups());
    ModalHost::ClearShown();
    // Fill still returns true with cupsd stopped; the failure shows up only as an empty list, an
    // empty catalogue and one warning box.
    EXPECT_TRUE(Fill("Alpha_1000"));
    EXPECT_EQ(ListGetCount(&List()), 0);
    EXPECT_TRUE(theApp.m_arrPrinters.empty());
    ASSERT_EQ(ModalHost::Shown().size(), 1u);
    EXPECT_EQ(ModalHost::Shown()[0].text,
              "Could not enum Printer info:: pcbNeeded = 0::Bug size = 84");
    EXPECT_EQ(ModalHost::Shown()[0].style, kMbIconWarning);
}

}  // namespace
}  // namespace orv
