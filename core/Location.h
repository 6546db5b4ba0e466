#pragma once

#include <optional>
#include <string_view>

namespace orv {

// Where a printer keeps a profile: its disk (`%disk0%Downloaded_Profiles/`), its flash
// device (`%disk0%Profiles/`, registered from `%disk2%` first) or memory (stored like flash,
// not registered). The window's radio buttons and the command line's words both map to it.
enum class Location { Disk, Flash, Memory };

inline constexpr Location kAllLocations[] = {Location::Disk, Location::Flash, Location::Memory};

// "disk", "flash", "memory": the words of the command line, its JSON and the tools.
constexpr std::string_view LocationName(Location location) {
    return location == Location::Disk ? "disk" : location == Location::Flash ? "flash" : "memory";
}

constexpr std::optional<Location> LocationFromName(std::string_view name) {
    for (Location location : kAllLocations) {
        if (LocationName(location) == name)
            return location;
    }
    return std::nullopt;
}

// The locations a printer allows (from the settings file's [LOCATION] letters).
struct Locations {
    bool disk = false;
    bool flash = false;
    bool memory = false;
    constexpr bool Allows(Location location) const {
        return location == Location::Disk ? disk : location == Location::Flash ? flash : memory;
    }
    bool operator==(const Locations&) const = default;
};

}  // namespace orv
