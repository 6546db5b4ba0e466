/*
 * Tests how the program finds its own path and the settings and help files beside it. The
 * ModulePath tests run on the real test binary and on literal paths: the base name drops the
 * folder and only the last extension, and a trailing " (deleted)" is cut from a link target. The
 * fixture points the module path at a fake program in a temporary folder, creates files there, and
 * resets that override and the help viewer hooks afterwards. The lookups prefer a file named from
 * the first two bytes of the base name plus "orv" (a blank goes before a one-byte base name) when
 * it exists, and otherwise use the base name itself.
 */
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "platform/HelpViewer.h"
#include "platform/IniReader.h"
#include "platform/ModulePath.h"

namespace orv {
namespace {

TEST(ModulePathTest, RealProgramDirectory) {
    std::string file;
    std::string directory;
    ASSERT_TRUE(GetModuleFilePath(file));
    ASSERT_TRUE(GetModuleDirectory(directory));
    // The test binary is named orvanta_tests, and the directory is the file path up to and
    // including its last slash.
    EXPECT_EQ(file.substr(file.rfind('/') + 1), "orvanta_tests");
    EXPECT_EQ(directory, file.substr(0, file.rfind('/') + 1));
    EXPECT_TRUE(directory.starts_with("/"));
    EXPECT_TRUE(directory.ends_with("/"));
    EXPECT_EQ(GetModuleBaseName(file), "orvanta_tests");
}

TEST(ModulePathTest, BaseNameDropsDirectoryAndExtension) {
    EXPECT_EQ(GetModuleBaseName("/opt/tools/DIvori.exe"), "DIvori");
    // The dot belongs to a folder name, so nothing is dropped from "orvanta".
    EXPECT_EQ(GetModuleBaseName("/opt/tools.d/orvanta"), "orvanta");
    // Only the last extension goes: "a.b.c" keeps "a.b".
    EXPECT_EQ(GetModuleBaseName("/opt/a.b.c"), "a.b");
    EXPECT_EQ(GetModuleBaseName("/opt/x"), "x");
}

// After a package upgrade replaced the program file, the kernel names the running one
// ".../orvanta (deleted)"; its folder is still where the settings and help are.
TEST(ModulePathTest, ReplacedProgramFileKeepsItsFolder) {
    EXPECT_EQ(ProgramPathFromLink("/opt/orvanta/orvanta (deleted)"), "/opt/orvanta/orvanta");
    EXPECT_EQ(ProgramPathFromLink("/opt/orvanta/orvanta"), "/opt/orvanta/orvanta");
    // " (deleted)" is cut only at the end of the path; inside a folder name it stays.
    EXPECT_EQ(ProgramPathFromLink("/opt/a (deleted)/orvanta"), "/opt/a (deleted)/orvanta");
}

// A fake program file in a temporary folder, with settings and help files beside it.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Both overrides are cleared so that a later test sees neither the fake program path nor the
    // recording viewer.
    void TearDown() override {
        SetModulePathForTesting("");
        HelpViewer::ReplaceInstanceForTesting(nullptr, nullptr);
    }
    std::string Dir() const { return dir_.path().toStdString() + "/"; }
    void Program(const std::string& name) { SetModulePathForTesting(Dir() + name); }
    // The lookups only check that the file exists; the section line just gives it some content.
    void Touch(const std::string& name) { std::ofstream(Dir() + name) << "[Printer]\n"; }
    std::string IniPath() {
        std::string path;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can't be used in a function
        // that returns a value.
        EXPECT_TRUE(GetIniFilePath(path));
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(SettingsTest, PrefixCandidateWinsOverFallback) {
    Program("orvanta");
    Touch("ororv.ini");
    Touch("orvanta.ini");
    // Both files exist; "or" + "orv.ini" is chosen over the base-name file "orvanta.ini".
    EXPECT_EQ(IniPath(), Dir() + "ororv.ini");
}

TEST_F(SettingsTest, FallbackUsedWhetherOrNotItExists) {
    Program("DIvori.exe");
    EXPECT_EQ(IniPath(), Dir() + "DIvori.ini");
    Touch("DIvori.ini");
    EXPECT_EQ(IniPath(), Dir() + "DIvori.ini");
    // The candidate is found by its prefix, not by the whole name.
    Touch("DIvoriorv.ini");
    // The candidate for "DIvori" is "DI" + "orv.ini", so "DIvoriorv.ini" doesn't match it.
    EXPECT_EQ(IniPath(), Dir() + "DIvori.ini");
    Touch("DIorv.ini");
    EXPECT_EQ(IniPath(), Dir() + "DIorv.ini");
}

TEST_F(SettingsTest, OneByteBaseNameGetsABlankBeforeIt) {
    Program("x");
    EXPECT_EQ(IniPath(), Dir() + "x.ini");
    Touch("xorv.ini");
    EXPECT_EQ(IniPath(), Dir() + "x.ini");
    // A one-byte base name "x" gives the candidate " xorv.ini", with a leading blank, and never
    // "xorv.ini".
    Touch(" xorv.ini");
    EXPECT_EQ(IniPath(), Dir() + " xorv.ini");
}

TEST_F(SettingsTest, HelpTargetLocatedLikeTheSettingsFile) {
    Program("orvanta");
    // The help file follows the same rule with ".chm", and the target adds "::/index.htm" to it.
    EXPECT_EQ(GetHelpTarget(), Dir() + "orvanta.chm::/index.htm");
    Touch("ororv.chm");
    EXPECT_EQ(GetHelpTarget(), Dir() + "ororv.chm::/index.htm");

    // The program is switched within the test; the "ororv.chm" made for "orvanta" has no effect on
    // "x".
    Program("x");
    EXPECT_EQ(GetHelpTarget(), Dir() + "x.chm::/index.htm");
    Touch(" xorv.chm");
    EXPECT_EQ(GetHelpTarget(), Dir() + " xorv.chm::/index.htm");
}

TEST_F(SettingsTest, ShowHelpStartsTheViewerOnTheHelpFile) {
    std::vector<HelpViewer::Command> started;
    // The first hook resolves a viewer name to a path, and only "xchm" resolves. The second
    // records each command in place of starting it and reports success.
    HelpViewer::ReplaceInstanceForTesting(
        [](const std::string& name) { return name == "xchm" ? "/bin/xchm" : ""; },
        [&](const HelpViewer::Command& command) {
            started.push_back(command);
            return true;
        });
    Program("orvanta");
    // No help file beside the program: the viewer is still asked, for the base-name file.
    ShowHelp();
    Touch("ororv.chm");
    ShowHelp();
    // One command per ShowHelp. Its only argument is the bare .chm path, without the
    // "::/index.htm" part.
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].arguments, std::vector<std::string>{Dir() + "orvanta.chm"});
    EXPECT_EQ(started[1].arguments, std::vector<std::string>{Dir() + "ororv.chm"});
}

// The sample settings file shipped beside the program describes the demo printers.
TEST(SampleSettingsTest, ListsTheDemoPrinters) {
    // A compile-time string literal joined to the relative path, so the test reads the file in the
    // source tree.
    const std::string path = ORVANTA_SOURCE_DIR "/dist/orvanta.ini";
    const struct {
        const char* section;
        const char* key;
        const char* defaultValue;
        const char* value;
    } expected[] = {
        {"Printer", "PrinterNum", nullptr, "2"},
        {"Printer", "Printer1", nullptr, "Alpha 1000"},
        {"Printer", "Printer2", nullptr, "Alpha 2000"},
        {"LOCATION", "Printer1", "D,F,M", "D,F,M"},
        {"LOCATION", "Printer2", "D,F,M", "D"},
        {"VersionInfo", "VersionNo", "Orvanta  v0.0.0", "Orvanta  v1.0.0"},
        {"VersionInfo", "Copyright", "", "2024-2026"},
        {"VersionInfo", "Company", "", ""},
    };
    for (const auto& e : expected) {
        std::string value;
        // 256 is the size limit passed to the read. Every expected row holds a key that is present
        // in the file.
        EXPECT_TRUE(ReadIniString(value, 256, e.section, e.key, e.defaultValue, path)) << e.key;
        EXPECT_EQ(value, e.value) << e.section << "/" << e.key;
    }
    std::string third;
    // A key missing from the file, with no default given, makes the read return false.
    EXPECT_FALSE(ReadIniString(third, 256, "Printer", "Printer3", nullptr, path));
}

}  // namespace
}  // namespace orv
