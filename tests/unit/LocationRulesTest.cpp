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
    Location held;
    Location after;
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
        FallbackCase{"disk_kept", {true, true, true}, Location::Disk, Location::Disk},
        FallbackCase{"flash_kept", {true, true, false}, Location::Flash, Location::Flash},
        FallbackCase{"disk_to_flash", {false, true, false}, Location::Disk, Location::Flash},
        FallbackCase{"disk_to_memory", {false, false, false}, Location::Disk, Location::Memory},
        FallbackCase{"flash_to_disk", {true, false, false}, Location::Flash, Location::Disk},
        FallbackCase{"flash_to_memory", {false, false, true}, Location::Flash, Location::Memory},
        FallbackCase{"memory_to_disk", {true, true, true}, Location::Memory, Location::Disk},
        FallbackCase{"memory_to_flash", {false, true, true}, Location::Memory, Location::Flash},
        FallbackCase{
            "memory_to_flash_with_none", {false, false, false}, Location::Memory, Location::Flash}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageRules, MemoryIsNeverEnabled) {
    EXPECT_EQ(EnabledLocations({true, true, true}), (Locations{true, true, false}));
    EXPECT_EQ(EnabledLocations({false, false, true}), (Locations{false, false, false}));
}

TEST(PageRules, ActionsAndTheirControls) {
    EXPECT_EQ(LocationForAction(Action::Delete, Location::Memory), Location::Disk);
    EXPECT_EQ(LocationForAction(Action::Delete, Location::Flash), Location::Flash);
    EXPECT_EQ(LocationForAction(Action::Download, Location::Memory), Location::Memory);
    EXPECT_EQ(FileControlsFor(Action::Download), (FileControls{true, true, false}));
    EXPECT_EQ(FileControlsFor(Action::Delete), (FileControls{false, false, true}));
}

}  // namespace
}  // namespace orv
