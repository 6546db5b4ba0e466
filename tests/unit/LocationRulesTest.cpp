// The profile page's location and action rules, without widgets.
#include "core/LocationRules.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace orv {
namespace {

struct FallbackCase {
    const char* name;
    Locations allowed;  // by the printer's letters
    int held;
    int after;
};
// ctest names the row, not its bytes.
void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class LocationFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(LocationFallbackTest, HeldLocationAfterAnUpdate) {
    const FallbackCase& c = GetParam();
    EXPECT_EQ(FallbackLocation(c.held, EnabledLocations(c.allowed)), c.after);
}

// Memory is never enabled, so a printer without disk and flash moves Disk to Memory and
// then alternates Flash, Memory at every further update.
INSTANTIATE_TEST_SUITE_P(
    Page, LocationFallbackTest,
    ::testing::Values(
        FallbackCase{"disk_kept", {true, true, true}, kChoiceDisk, kChoiceDisk},
        FallbackCase{"flash_kept", {true, true, false}, kChoiceFlash, kChoiceFlash},
        FallbackCase{"disk_to_flash", {false, true, false}, kChoiceDisk, kChoiceFlash},
        FallbackCase{"disk_to_memory", {false, false, false}, kChoiceDisk, kChoiceMemory},
        FallbackCase{"flash_to_disk", {true, false, false}, kChoiceFlash, kChoiceDisk},
        FallbackCase{"flash_to_memory", {false, false, true}, kChoiceFlash, kChoiceMemory},
        FallbackCase{"memory_to_disk", {true, true, true}, kChoiceMemory, kChoiceDisk},
        FallbackCase{"memory_to_flash", {false, true, true}, kChoiceMemory, kChoiceFlash},
        FallbackCase{
            "memory_to_flash_with_none", {false, false, false}, kChoiceMemory, kChoiceFlash}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageRules, MemoryIsNeverEnabled) {
    EXPECT_EQ(EnabledLocations({true, true, true}), (Locations{true, true, false}));
    EXPECT_EQ(EnabledLocations({false, false, true}), (Locations{false, false, false}));
}

TEST(PageRules, ActionsAndTheirControls) {
    EXPECT_EQ(LocationForAction(kChoiceDelete, kChoiceMemory), kChoiceDisk);
    EXPECT_EQ(LocationForAction(kChoiceDelete, kChoiceFlash), kChoiceFlash);
    EXPECT_EQ(LocationForAction(kChoiceDownload, kChoiceMemory), kChoiceMemory);
    EXPECT_EQ(FileControlsFor(kChoiceDownload), (FileControls{true, true, false}));
    EXPECT_EQ(FileControlsFor(kChoiceDelete), (FileControls{false, false, true}));
}

}  // namespace
}  // namespace orv
