/*
 * Decides the profile page's location and file-control states from plain values, with no widgets
 * involved. EnabledLocations feeds FallbackLocation, and LocationForAction corrects a Delete.
 */
#include "core/LocationRules.h"

namespace orv {

Locations EnabledLocations(const Locations& allowed) {
    return {allowed.disk, allowed.flash, false};
}

Location FallbackLocation(Location location, const Locations& enabled) {
    switch (location) {
        case Location::Disk:
            return enabled.disk ? location : enabled.flash ? Location::Flash : Location::Memory;
        case Location::Flash:
            return enabled.flash ? location : enabled.disk ? Location::Disk : Location::Memory;
        case Location::Memory:
            break;
    }
    // Only Memory gets here. With nothing enabled, Memory ends on Flash, while Disk and Flash end
    // on Memory.
    return enabled.memory ? location : enabled.disk ? Location::Disk : Location::Flash;
}

Location LocationForAction(Action action, Location location) {
    return action == Action::Delete && location == Location::Memory ? Location::Disk : location;
}

FileControls FileControlsFor(Action action) {
    const bool download = action == Action::Download;
    return {download, download, !download};
}

}  // namespace orv
