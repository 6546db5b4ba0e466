/*
 * Checks how HelpViewer picks a CHM viewer and builds its command, using a fake system whose
 * lookup finds only the names placed in `installed` and whose starter records each command without
 * running it. The known viewers are looked up only once per HelpViewer, and the outcome, found or
 * not, is reused for every later topic. A target of the form `file::page` is split so that xchm
 * gets only the file and kchmviewer gets `-showPage`, the page and the file.
 */
#include "platform/HelpViewer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace orv {
namespace {

const std::string kTarget = "/usr/share/orvanta/orvanta.chm::/index.htm";

// A PATH holding the given viewers; counts the lookups and records every start.
struct FakeSystem {
    // Program name to full path; a name not in the map looks up as an empty string.
    std::map<std::string, std::string> installed;
    std::vector<std::string> lookups;
    std::vector<HelpViewer::Command> started;

    // Both callbacks capture `this`, so the FakeSystem must outlive and stay in place for any
    // viewer it makes.
    HelpViewer MakeViewer() {
        return HelpViewer(
            [this](const std::string& name) {
                lookups.push_back(name);
                auto it = installed.find(name);
                return it == installed.end() ? std::string() : it->second;
            },
            [this](const HelpViewer::Command& command) {
                started.push_back(command);
                return true;
            });
    }
};

TEST(HelpViewerTest, MissingViewerIsLookedUpOnceAndNothingStarts) {
    FakeSystem system;
    HelpViewer viewer = system.MakeViewer();
    viewer.DisplayTopic(kTarget);
    viewer.DisplayTopic(kTarget);
    viewer.DisplayTopic(kTarget);
    // Three requests still give exactly one lookup per known viewer, in the order KnownViewers
    // lists them.
    EXPECT_EQ(system.lookups, HelpViewer::KnownViewers());
    EXPECT_TRUE(system.started.empty());
    // A viewer installed later is not noticed during this run.
    system.installed["xchm"] = "/usr/bin/xchm";
    viewer.DisplayTopic(kTarget);
    EXPECT_TRUE(system.started.empty());
}

TEST(HelpViewerTest, FoundViewerStartsOncePerRequestWithoutNewLookups) {
    FakeSystem system;
    system.installed["kchmviewer"] = "/usr/bin/kchmviewer";
    HelpViewer viewer = system.MakeViewer();
    viewer.DisplayTopic(kTarget);
    const std::size_t lookupsAfterFirst = system.lookups.size();
    viewer.DisplayTopic("/other/help.chm::/index.htm");
    EXPECT_EQ(system.lookups.size(), lookupsAfterFirst);
    ASSERT_EQ(system.started.size(), 2u);
    EXPECT_EQ(system.started[0].program, "/usr/bin/kchmviewer");
    // kchmviewer gets the page after `::` as its own argument, ahead of the file.
    EXPECT_EQ(system.started[0].arguments,
              (std::vector<std::string>{"-showPage", "/index.htm", "/usr/share/orvanta/orvanta.chm"}));
    EXPECT_EQ(system.started[1].arguments,
              (std::vector<std::string>{"-showPage", "/index.htm", "/other/help.chm"}));
}

TEST(HelpViewerTest, FirstKnownViewerOnThePathWins) {
    FakeSystem system;
    system.installed["xchm"] = "/usr/local/bin/xchm";
    system.installed["kchmviewer"] = "/usr/bin/kchmviewer";
    HelpViewer viewer = system.MakeViewer();
    viewer.DisplayTopic(kTarget);
    ASSERT_EQ(system.started.size(), 1u);
    EXPECT_EQ(system.started[0].program, "/usr/local/bin/xchm");
    // xchm is given only the file; the page part is dropped.
    EXPECT_EQ(system.started[0].arguments, std::vector<std::string>{"/usr/share/orvanta/orvanta.chm"});
}

TEST(HelpViewerTest, CommandsKeepBlanksInPathsAsOneArgument) {
    // The file part keeps its inner blank and the blank after the slash, and stays one argument,
    // as the command is a program plus a list rather than a shell line.
    const std::string target = "/home/ana/mis programas/ xorv.chm::/index.htm";
    EXPECT_EQ(HelpViewer::MakeCommand("xchm", "/usr/bin/xchm", target).arguments,
              std::vector<std::string>{"/home/ana/mis programas/ xorv.chm"});
    EXPECT_EQ(
        HelpViewer::MakeCommand("kchmviewer", "/k", target).arguments,
        (std::vector<std::string>{"-showPage", "/index.htm", "/home/ana/mis programas/ xorv.chm"}));
}

// The manual is compiled beside the program. Its directory stores each name after a length
// byte, so index.htm, the page the program opens, is found apart from index.html.
TEST(HelpFileTest, CompiledManualHoldsItsPages) {
    std::ifstream in(ORVANTA_BINARY_DIR "/orvanta.chm", std::ios::binary);
    ASSERT_TRUE(in) << "orvanta.chm was not built";
    const std::string chm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A CHM file begins with the ITSF signature.
    EXPECT_TRUE(chm.starts_with("ITSF"));
    for (const std::string page :
         {"/index.htm", "/index.html", "/pagina.html", "/descargar.html", "/eliminar.html",
          "/nombres.html", "/mensajes.html", "/configuracion.html", "/#SYSTEM"}) {
        // With the length byte in front, "/index.htm" is searched as byte 10 then its ten
        // characters; in the file "/index.html" has byte 11 before it, so it cannot satisfy the
        // search for the shorter name.
        EXPECT_NE(chm.find(static_cast<char>(page.size()) + page), std::string::npos) << page;
    }
}

}  // namespace
}  // namespace orv
