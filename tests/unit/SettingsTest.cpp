#include "core/Settings.h"

#include <gtest/gtest.h>

#include <QDir>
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
    EXPECT_EQ(file.substr(file.rfind('/') + 1), "orvanta_tests");
    EXPECT_EQ(directory, file.substr(0, file.rfind('/') + 1));
    EXPECT_TRUE(directory.starts_with("/"));
    EXPECT_TRUE(directory.ends_with("/"));
    EXPECT_EQ(GetModuleBaseName(file), "orvanta_tests");
}

TEST(ModulePathTest, BaseNameDropsDirectoryAndExtension) {
    EXPECT_EQ(GetModuleBaseName("/opt/tools/DIvori.exe"), "DIvori");
    EXPECT_EQ(GetModuleBaseName("/opt/tools.d/orvanta"), "orvanta");
    EXPECT_EQ(GetModuleBaseName("/opt/a.b.c"), "a.b");
    EXPECT_EQ(GetModuleBaseName("/opt/x"), "x");
}

// After a package upgrade replaced the program file, the kernel names the running one
// ".../orvanta (deleted)"; its folder is still where the settings and help are.
TEST(ModulePathTest, ReplacedProgramFileKeepsItsFolder) {
    EXPECT_EQ(ProgramPathFromLink("/opt/orvanta/orvanta (deleted)"), "/opt/orvanta/orvanta");
    EXPECT_EQ(ProgramPathFromLink("/opt/orvanta/orvanta"), "/opt/orvanta/orvanta");
    EXPECT_EQ(ProgramPathFromLink("/opt/a (deleted)/orvanta"), "/opt/a (deleted)/orvanta");
}

// A fake program file in a temporary folder, with settings and help files beside it.
class SettingsTest : public ::testing::Test {
protected:
    // The installed folders are in the test folder too, so this machine's /etc/orvanta and
    // /usr/share/orvanta never count.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        SetInstalledFoldersForTesting(Dir() + "etc/", Dir() + "share/");
    }
    void TearDown() override {
        SetModulePathForTesting("");
        SetInstalledFoldersForTesting("", "");
        HelpViewer::ReplaceInstanceForTesting(nullptr, nullptr);
    }
    std::string Dir() const { return dir_.path().toStdString() + "/"; }
    void Program(const std::string& name) { SetModulePathForTesting(Dir() + name); }
    void Touch(const std::string& name) { std::ofstream(Dir() + name) << "[Printer]\n"; }
    std::string IniPath() {
        std::string path;
        EXPECT_TRUE(GetIniFilePath(path));
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(SettingsTest, PrefixCandidateWinsOverFallback) {
    Program("orvanta");
    Touch("ororv.ini");
    Touch("orvanta.ini");
    EXPECT_EQ(IniPath(), Dir() + "ororv.ini");
}

TEST_F(SettingsTest, FallbackUsedWhetherOrNotItExists) {
    Program("DIvori.exe");
    EXPECT_EQ(IniPath(), Dir() + "DIvori.ini");
    Touch("DIvori.ini");
    EXPECT_EQ(IniPath(), Dir() + "DIvori.ini");
    // The candidate is found by its prefix, not by the whole name.
    Touch("DIvoriorv.ini");
    EXPECT_EQ(IniPath(), Dir() + "DIvori.ini");
    Touch("DIorv.ini");
    EXPECT_EQ(IniPath(), Dir() + "DIorv.ini");
}

TEST_F(SettingsTest, OneByteBaseNameGetsABlankBeforeIt) {
    Program("x");
    EXPECT_EQ(IniPath(), Dir() + "x.ini");
    Touch("xorv.ini");
    EXPECT_EQ(IniPath(), Dir() + "x.ini");
    Touch(" xorv.ini");
    EXPECT_EQ(IniPath(), Dir() + " xorv.ini");
}

TEST_F(SettingsTest, HelpTargetLocatedLikeTheSettingsFile) {
    Program("orvanta");
    EXPECT_EQ(GetHelpTarget(), Dir() + "orvanta.chm::/index.htm");
    Touch("ororv.chm");
    EXPECT_EQ(GetHelpTarget(), Dir() + "ororv.chm::/index.htm");

    Program("x");
    EXPECT_EQ(GetHelpTarget(), Dir() + "x.chm::/index.htm");
    Touch(" xorv.chm");
    EXPECT_EQ(GetHelpTarget(), Dir() + " xorv.chm::/index.htm");
}

// An installed program finds the package's files when none is beside it; a copy beside the
// program (the build folder, a portable copy) always wins, under either of its names.
TEST_F(SettingsTest, InstalledFilesAreReadWhenNoneIsBesideTheProgram) {
    const struct {
        const char* program;
        std::vector<const char*> files;
        const char* settings;
        const char* help;
    } rows[] = {
        {"bin/orvanta", {}, "bin/orvanta.ini", "bin/orvanta.chm"},
        {"bin/orvanta",
         {"etc/orvanta.ini", "share/orvanta.chm"},
         "etc/orvanta.ini",
         "share/orvanta.chm"},
        {"bin/orvanta",
         {"etc/orvanta.ini", "share/orvanta.chm", "bin/orvanta.ini", "bin/orvanta.chm"},
         "bin/orvanta.ini",
         "bin/orvanta.chm"},
        {"bin/orvanta",
         {"etc/orvanta.ini", "share/orvanta.chm", "bin/ororv.ini", "bin/ororv.chm"},
         "bin/ororv.ini",
         "bin/ororv.chm"},
        // The installed files keep the package's name whatever the program is called.
        {"bin/DIvori",
         {"etc/orvanta.ini", "share/orvanta.chm", "etc/DIvori.ini"},
         "etc/orvanta.ini",
         "share/orvanta.chm"},
        {"bin/DIvori", {"etc/DIvori.ini", "share/DIvori.chm"}, "bin/DIvori.ini", "bin/DIvori.chm"},
        // A program in PREFIX/bin finds the help in PREFIX/share/orvanta before the system's.
        {"bin/orvanta",
         {"share/orvanta.chm", "share/orvanta/orvanta.chm"},
         "bin/orvanta.ini",
         "share/orvanta/orvanta.chm"},
    };
    for (const auto& row : rows) {
        QTemporaryDir fresh;
        ASSERT_TRUE(fresh.isValid());
        const std::string root = fresh.path().toStdString() + "/";
        SetInstalledFoldersForTesting(root + "etc/", root + "share/");
        SetModulePathForTesting(root + row.program);
        for (const char* file : row.files) {
            QDir().mkpath(QString::fromStdString(root + file).section('/', 0, -2));
            std::ofstream(root + file) << "[Printer]\n";
        }
        QDir().mkpath(QString::fromStdString(root + "bin"));
        const std::string where = "row " + std::to_string(&row - rows);
        EXPECT_EQ(IniPath(), root + row.settings) << where;
        EXPECT_EQ(GetHelpTarget(), root + row.help + "::/index.htm") << where;
    }
}

TEST_F(SettingsTest, ShowHelpStartsTheViewerOnTheHelpFile) {
    std::vector<HelpViewer::Command> started;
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
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].arguments, std::vector<std::string>{Dir() + "orvanta.chm"});
    EXPECT_EQ(started[1].arguments, std::vector<std::string>{Dir() + "ororv.chm"});
}

// The template the package installs in /etc/orvanta lists no printer and no version line
// (so the About page shows the installed program's version after every upgrade), and
// everything else in it is a comment.
TEST(SampleSettingsTest, InstalledTemplateDeclaresNothing) {
    const std::string path = ORVANTA_SOURCE_DIR "/packaging/orvanta.ini";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::string line;
    int comments = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line.starts_with('[')) {
            continue;
        }
        EXPECT_TRUE(line.starts_with(';')) << "not a comment: " << line;
        ++comments;
    }
    EXPECT_GT(comments, 20);
    std::string value;
    for (const char* key : {"PrinterNum", "Printer1"}) {
        EXPECT_FALSE(ReadIniString(value, 256, "Printer", key, nullptr, path)) << key;
    }
    EXPECT_FALSE(ReadIniString(value, 256, "VersionInfo", "VersionNo", nullptr, path));
}

// The sample settings file shipped beside the program describes the demo printers.
TEST(SampleSettingsTest, ListsTheDemoPrinters) {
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
        EXPECT_TRUE(ReadIniString(value, 256, e.section, e.key, e.defaultValue, path)) << e.key;
        EXPECT_EQ(value, e.value) << e.section << "/" << e.key;
    }
    std::string third;
    EXPECT_FALSE(ReadIniString(third, 256, "Printer", "Printer3", nullptr, path));
}

}  // namespace
}  // namespace orv
