#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include "app/CZQProfDlApp.h"
#include "platform/FakeSpooler.h"
#include "platform/ModulePath.h"
#include "support/QtPrinters.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

struct Printer {
    const char* name;
    const char* driver;
};

struct Letters {
    bool disk, flash, memory;
    bool operator==(const Letters&) const = default;
};

struct CatalogueCase {
    const char* title;
    const char* ini;
    std::vector<Printer> printers;
    const char* remembered;
    bool result;
    QStringList listed;  // m_arrPrinters, in enumeration order
    QStringList locations;
    const char* selected;
};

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
    QComboBox list_;
};

TEST_F(CatalogueTest, MatchingListingAndPreselection) {
    const CatalogueCase cases[] = {
        {"first matching description wins, with its letters",
         "[Printer]\nPrinterNum=2\nPrinter1=Alpha 1,PS\nPrinter2=Alpha 1\n[LOCATION]\n"
         "Printer1=D\nPrinter2=M\n",
         {{"Mine", "Alpha 1000 PS"}},
         "",
         true,
         {"Mine"},
         {"Mine!D"},
         "Mine"},
        {"negative tokens in any case",
         "[Printer]\nPrinterNum=1\nPrinter1=Alpha,(N/A)Fax\n",
         {{"P1", "Alpha PS"}, {"P2", "Alpha Fax"}},
         "",
         true,
         {"P1"},
         {"P1!D,F,M"},
         "P1"},
        {"tokens are case-sensitive and untrimmed",
         "[Printer]\nPrinterNum=2\nPrinter1=alpha\nPrinter2=Alpha, PS\n",
         {{"P1", "Alpha 1 PS"}, {"P2", "Alpha 1,PS"}},
         "",
         true,
         {"P1"},
         {"P1!D,F,M"},
         "P1"},
        {"a gap in the numbered keys ends the list",
         "[Printer]\nPrinterNum=3\nPrinter1=Alpha\nPrinter3=Beta\n",
         {{"A", "Alpha PS"}, {"B", "Beta PS"}},
         "",
         true,
         {"A"},
         {"A!D,F,M"},
         "A"},
        {"PrinterNum of 0",
         "[Printer]\nPrinterNum=0\nPrinter1=Alpha\n",
         {{"A", "Alpha PS"}},
         "",
         false,
         {},
         {},
         ""},
        {"PrinterNum negative",
         "[Printer]\nPrinterNum=-2\nPrinter1=Alpha\n",
         {{"A", "Alpha PS"}},
         "",
         false,
         {},
         {},
         ""},
        {"PrinterNum text",
         "[Printer]\nPrinterNum=two\nPrinter1=Alpha\n",
         {{"A", "Alpha PS"}},
         "",
         false,
         {},
         {},
         ""},
        {"no settings file", nullptr, {{"A", "Alpha PS"}}, "", false, {}, {}, ""},
        {"several printers with one driver, remembered name in another case",
         "[Printer]\nPrinterNum=1\nPrinter1=Alpha\n[LOCATION]\nPrinter1= M \n",
         {{"Zed", "Alpha PS"}, {"Bee", "Alpha PS"}, {"Cee", "Alpha PS"}},
         "bee",
         true,
         {"Zed", "Bee", "Cee"},
         {"Zed!M", "Bee!M", "Cee!M"},
         "Bee"},
        {"remembered name not listed: the last added position",
         "[Printer]\nPrinterNum=1\nPrinter1=Alpha\n",
         {{"Zed", "Alpha PS"}, {"Bee", "Alpha PS"}},
         "Gone",
         true,
         {"Zed", "Bee"},
         {"Zed!D,F,M", "Bee!D,F,M"},
         "Bee"},
    };
    for (const CatalogueCase& c : cases) {
        SCOPED_TRACE(c.title);
        fake_ = FakeSpooler();
        for (const Printer& p : c.printers) {
            fake_.AddPrinter(p.name, p.driver);
        }
        QFile::remove(dir_.filePath("orvanta.ini"));
        if (c.ini) {
            WriteIni(c.ini);
        }
        EXPECT_EQ(theApp.FillPrinterList(&list_, QString::fromUtf8(c.remembered)), c.result);
        EXPECT_EQ(theApp.m_arrPrinters, c.listed);
        EXPECT_EQ(theApp.m_arrLocations, c.locations);
        EXPECT_EQ(ListGetCount(&list_), c.listed.size());
        EXPECT_EQ(ListGetText(&list_, ListGetCurSel(&list_)), QString::fromUtf8(c.selected));
    }
    EXPECT_TRUE(ModalHost::Shown().empty());
}

TEST_F(CatalogueTest, LocationLettersAndTheSubstringLookup) {
    theApp.m_arrLocations = {"Alpha 2!F", "Alpha!D,M", "Empty!", "Beta!M"};
    const struct {
        const char* name;
        Letters letters;
    } cases[] = {
        {"Alpha", {false, true, false}},  // contained in the earlier "Alpha 2"
        {"Alpha 2", {false, true, false}}, {"Empty", {false, false, false}},
        {"Beta", {false, false, true}},    {"Gamma", {false, false, false}},
    };
    for (const auto& c : cases) {
        Letters got{true, true, true};
        EXPECT_TRUE(theApp.GetPrinterLocations(c.name, got.disk, got.flash, got.memory));
        EXPECT_EQ(got, c.letters) << c.name;
    }
    QStringList parts;
    CZQProfDlApp::SplitString(parts, ",,a,b,,c,", ",");
    EXPECT_EQ(parts, QStringList({"a", "b", "c"}));
}

TEST_F(CatalogueTest, EnumerationFailureIsReportedAndLeavesTheListEmpty) {
    WriteIni("[Printer]\nPrinterNum=1\nPrinter1=Alpha\n");
    fake_.AddPrinter("A", "Alpha PS");
    fake_.FailEnumeration(2512);
    EXPECT_TRUE(theApp.FillPrinterList(&list_, ""));
    EXPECT_EQ(ListGetCount(&list_), 0);
    ASSERT_EQ(ModalHost::Shown().size(), 1u);
    EXPECT_EQ(ModalHost::Shown()[0].text,
              "Could not enum Printer info:: pcbNeeded = 2512::Bug size = 84");
    EXPECT_EQ(ModalHost::Shown()[0].style, unsigned{kMbIconWarning});
    EXPECT_EQ(ModalHost::Shown()[0].owner, nullptr);
}

}  // namespace
}  // namespace orv
