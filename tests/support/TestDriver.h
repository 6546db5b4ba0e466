#pragma once

namespace orv {

// End-to-end tests drive the real program with a script named by ORVANTA_TEST_SCRIPT: one
// command a line, run in order once the main window is up. Modal windows are answered
// through the modal host (see test::InstallModalLogFromEnvironment), so each command
// returns when the program has done what the user's action would do.
//
//   tab N                 select tab N of the main window (from 0)
//   click ID              click control ID of the current page
//   set ID TEXT           put TEXT into control ID (an edit field)
//   select ID TEXT        pick the item TEXT of drop-down list ID, as the user does
//   files PATH|PATH|...   answer the next file-open dialog with these files
//   nofiles               answer the next file-open dialog with Cancel
//   answer ok|cancel|retry|yes|no  answer the next message box
//   prompt NAME|cancel    answer the next prompt dialog (template 137): type NAME and
//                         press OK, or cancel it
//   cancelar              press "Cancelar" of the progress window as soon as one is up
//   dump ID               append "text ID|<text of control ID>" to the modal log
//   waitfor PATH          wait until the file PATH exists (at most 30 s)
//   ok | cancel           press the main window's OK or Cancel
//
// Does nothing when the variable is not set.
void StartTestDriverFromEnvironment();

}  // namespace orv
