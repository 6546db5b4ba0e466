#pragma once

namespace orv {

// Lets screen readers read the program's drop-down lists the way Qt does it on Linux: the
// list's name and value are its chosen item, and the label that names it in the template
// (a static text, or the group box around it) is given through the labelled-by relation,
// also where that label is a group box beside the list rather than around it. A list is
// told apart by its "labelId" property (the label's control ID). Installed once, on first
// use.
void InstallAccessibleControls();

}  // namespace orv
