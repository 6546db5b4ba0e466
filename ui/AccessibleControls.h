#pragma once

namespace orv {

// Lets screen readers announce the program's drop-down lists by their label (the group box or
// static text that names them in the template, kept in the list's accessible name) with the
// chosen item as the value. Qt on Linux names a list by its chosen item instead. Installed
// once, on first use.
void InstallAccessibleControls();

}  // namespace orv
