#include "core/LocationRules.h"

namespace orv {

Locations EnabledLocations(const Locations& allowed) {
    return {allowed.disk, allowed.flash, false};
}

int FallbackLocation(int location, const Locations& enabled) {
    switch (location) {
        case kChoiceDisk:
            return enabled.disk ? location : enabled.flash ? kChoiceFlash : kChoiceMemory;
        case kChoiceFlash:
            return enabled.flash ? location : enabled.disk ? kChoiceDisk : kChoiceMemory;
        case kChoiceMemory:
            return enabled.memory ? location : enabled.disk ? kChoiceDisk : kChoiceFlash;
        default:
            return location;
    }
}

int LocationForAction(int action, int location) {
    return action == kChoiceDelete && location == kChoiceMemory ? kChoiceDisk : location;
}

FileControls FileControlsFor(int action) {
    const bool download = action == kChoiceDownload;
    return {download, download, !download};
}

}  // namespace orv
