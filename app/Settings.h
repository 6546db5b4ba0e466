#pragma once

#include <string>

namespace orv {

// Full path of the settings file beside the program: "<dir><prefix>orv.ini" when that file
// exists, else "<dir><base name>.ini" whether it exists or not. The prefix is the first two
// bytes of the base name, right-aligned in two places. False when the program directory
// cannot be obtained.
bool GetIniFilePath(std::string& path);

// Help target in the viewer's notation, located like the settings file:
// "<dir><prefix>orv.chm::/index.htm" or "<dir><base name>.chm::/index.htm".
std::string GetHelpTarget();

// The help command: opens the help file at its index page. Nothing is reported.
void ShowHelp();

}  // namespace orv
