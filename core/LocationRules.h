#pragma once

#include "core/Location.h"

namespace orv {

// The profile page's rules for its action and location buttons, apart from the widgets.
enum class Action { Download, Delete };

// Which location buttons are enabled for a printer that allows `allowed`: Disk and Flash as
// allowed, Memory never.
Locations EnabledLocations(const Locations& allowed);

// The location held after an update, when the one held is disabled: Disk falls back to Flash,
// else Memory; Flash to Disk, else Memory; Memory to Disk, else Flash. An enabled location is
// kept. Hidden buttons count like visible ones.
Location FallbackLocation(Location location, const Locations& enabled);

// The location after the user picks an action: Delete takes no Memory location.
Location LocationForAction(Action action, Location location);

// Which file controls the action uses: the file list and Browse for Download, the name
// field for Delete.
struct FileControls {
    bool fileList = false;
    bool browse = false;
    bool nameField = false;
    bool operator==(const FileControls&) const = default;
};
FileControls FileControlsFor(Action action);

}  // namespace orv
