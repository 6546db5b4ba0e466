#include <gtest/gtest.h>

#include <ostream>

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <cctype>
#include <string>

#include "core/PrinterCatalogue.h"
#include "gui/CORVPS.h"
#include "gui/CZQProfDlApp.h"
#include "platform/ModulePath.h"
#include "support/FakeSpooler.h"
#include "support/QtPrinters.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

struct Printer {
    const char* name;
    const char* driver;
};

struct CatalogueCase {
    const char* title;
    const char* ini;
    std::vector<Printer> printers;
    const char* remembered;
    bool result;
    std::vector<CatalogueEntry> listed;  // in enumeration order, with their letters
    const char* selected;
};
// ctest names the row, not its bytes.
void PrintTo(const CatalogueCase& c, std::ostream* os) {
    *os << c.title;
}

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModalHost::Reset();
        ModalHost::SetScripted(true);
        theApp.ResetState();
        SetModulePathForTesting(dir_.filePath("orvanta").toStdString());
        SetSpooler(&fake_);
    }
    void TearDown() override {
        SetSpooler(nullptr);
        SetModulePathForTesting("");
        ModalHost::Reset();
    }
    void WriteIni(const char* text) {
        QFile ini(dir_.filePath("orvanta.ini"));
        ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
        ini.write(text);
    }

    QTemporaryDir dir_;
    FakeSpooler fake_;
};

const CatalogueCase kCatalogueCases[] = {
    {"first matching description wins, with its letters",
     "[Printer]\nPrinterNum=2\nPrinter1=Alpha 1,PS\nPrinter2=Alpha 1\n[LOCATION]\n"
     "Printer1=D\nPrinter2=M\n",
     {{"Mine", "Alpha 1000 PS"}},
     "",
     true,
     {{"Mine", "D"}},
     "Mine"},
    {"negative tokens in any case",
     "[Printer]\nPrinterNum=1\nPrinter1=Alpha,(N/A)Fax\n",
     {{"P1", "Alpha PS"}, {"P2", "Alpha Fax"}},
     "",
     true,
     {{"P1", "D,F,M"}},
     "P1"},
    {"tokens are case-sensitive and untrimmed",
     "[Printer]\nPrinterNum=2\nPrinter1=alpha\nPrinter2=Alpha, PS\n",
     {{"P1", "Alpha 1 PS"}, {"P2", "Alpha 1,PS"}},
     "",
     true,
     {{"P1", "D,F,M"}},
     "P1"},
    {"a gap in the numbered keys ends the list",
     "[Printer]\nPrinterNum=3\nPrinter1=Alpha\nPrinter3=Beta\n",
     {{"A", "Alpha PS"}, {"B", "Beta PS"}},
     "",
     true,
     {{"A", "D,F,M"}},
     "A"},
    {"PrinterNum of 0",
     "[Printer]\nPrinterNum=0\nPrinter1=Alpha\n",
     {{"A", "Alpha PS"}},
     "",
     false,
     {},
     ""},
    {"PrinterNum negative",
     "[Printer]\nPrinterNum=-2\nPrinter1=Alpha\n",
     {{"A", "Alpha PS"}},
     "",
     false,
     {},
     ""},
    {"PrinterNum text",
     "[Printer]\nPrinterNum=two\nPrinter1=Alpha\n",
     {{"A", "Alpha PS"}},
     "",
     false,
     {},
     ""},
    {"no settings file", nullptr, {{"A", "Alpha PS"}}, "", false, {}, ""},
    {"several printers with one driver, remembered name in another case",
     "[Printer]\nPrinterNum=1\nPrinter1=Alpha\n[LOCATION]\nPrinter1= M \n",
     {{"Zed", "Alpha PS"}, {"Bee", "Alpha PS"}, {"Cee", "Alpha PS"}},
     "bee",
     true,
     {{"Zed", "M"}, {"Bee", "M"}, {"Cee", "M"}},
     "Bee"},
    {"remembered name not listed: the last added position",
     "[Printer]\nPrinterNum=1\nPrinter1=Alpha\n",
     {{"Zed", "Alpha PS"}, {"Bee", "Alpha PS"}},
     "Gone",
     true,
     {{"Zed", "D,F,M"}, {"Bee", "D,F,M"}},
     "Bee"},
};

class CatalogueCaseTest : public CatalogueTest,
                          public ::testing::WithParamInterface<CatalogueCase> {};

TEST_P(CatalogueCaseTest, MatchingListingAndPreselection) {
    const CatalogueCase& c = GetParam();
    {
        fake_ = FakeSpooler();
        for (const Printer& p : c.printers) {
            fake_.AddPrinter(p.name, p.driver);
        }
        QFile::remove(dir_.filePath("orvanta.ini"));
        if (c.ini) {
            WriteIni(c.ini);
        }
        const PrinterCatalogue catalogue = LoadPrinterCatalogue(fake_);
        EXPECT_EQ(catalogue.result == PrinterCatalogue::kListed, c.result);
        EXPECT_EQ(catalogue.entries, c.listed);

        // The page lists them and preselects the remembered printer.
        CORVPS page;
        page.CreatePage();
        theApp.m_strPrinter = QString::fromUtf8(c.remembered);
        EXPECT_EQ(page.ShowPrinterList(LoadPrinterCatalogue(fake_)), c.result);
        auto* list = qobject_cast<QComboBox*>(page.GetDlgItem(CORVPS::kPrinterList));
        EXPECT_EQ(theApp.m_arrPrinters, c.listed);
        EXPECT_EQ(ListGetCount(list), static_cast<int>(c.listed.size()));
        EXPECT_EQ(ListGetText(list, ListGetCurSel(list)), QString::fromUtf8(c.selected));
    }
    EXPECT_TRUE(ModalHost::Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogueCaseTest, ::testing::ValuesIn(kCatalogueCases),
                         [](const ::testing::TestParamInfo<CatalogueCase>& info) {
                             std::string name;
                             for (const char* c = info.param.title; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// A printer's locations are those of the entry of exactly its name. Before, the first entry
// whose name contained the one asked for answered: "Alpha" got the earlier "Alpha 2"'s flash,
// and "Alpha_2000" the memory of a queue "A_Alpha_2000" of another model.
TEST_F(CatalogueTest, LocationLettersAndTheExactQueueLookup) {
    const std::vector<CatalogueEntry> entries = {{"Alpha 2", "F"},      {"Alpha", "D,M"},
                                                 {"Empty", ""},         {"Beta", "M"},
                                                 {"A_Alpha_2000", "M"}, {"Alpha_2000", "D"}};
    const struct {
        const char* name;
        Locations locations;
    } cases[] = {
        {"Alpha", {true, false, true}},  // exact now; it used to get "Alpha 2"'s letters
        {"Alpha 2", {false, true, false}},      {"Empty", {false, false, false}},
        {"Beta", {false, false, true}},         {"Gamma", {false, false, false}},
        {"Alph", {false, false, false}},  // a part of a name is no name
        {"alpha", {false, false, false}},       {"Alpha_2000", {true, false, false}},
        {"A_Alpha_2000", {false, false, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetPrinterLocations(entries, c.name), c.locations) << c.name;
    }
    EXPECT_EQ(GetPrinterLocations({}, "Alpha"), Locations{});
    EXPECT_EQ(SplitString(",,a,b,,c,", ","), QStringList({"a", "b", "c"}));
}

TEST_F(CatalogueTest, EnumerationFailureIsReportedAndLeavesTheListEmpty) {
    WriteIni("[Printer]\nPrinterNum=1\nPrinter1=Alpha\n");
    fake_.AddPrinter("A", "Alpha PS");
    fake_.FailEnumeration(2512);
    CORVPS page;
    page.CreatePage();
    ModalHost::ClearShown();
    EXPECT_TRUE(page.ShowPrinterList(LoadPrinterCatalogue(fake_)));
    EXPECT_EQ(ListGetCount(qobject_cast<QComboBox*>(page.GetDlgItem(CORVPS::kPrinterList))), 0);
    ASSERT_EQ(ModalHost::Shown().size(), 1u);
    EXPECT_EQ(ModalHost::Shown()[0].text,
              "Could not enum Printer info:: pcbNeeded = 2512::Bug size = 84");
    EXPECT_EQ(ModalHost::Shown()[0].style, unsigned{kMbIconWarning});
    EXPECT_EQ(ModalHost::Shown()[0].owner, nullptr);
}

}  // namespace
}  // namespace orv
