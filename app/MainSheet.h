#pragma once

namespace orv {

// Builds the main property sheet, runs it modally and destroys it.
void RunMainSheet();

}  // namespace orv
