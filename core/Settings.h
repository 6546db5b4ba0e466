#pragma once

#include <string>

namespace orv {

// Full path of the settings file beside the program: "<dir><prefix>orv.ini" when that file
// exists, else "<dir><base name>.ini" whether it exists or not. The prefix is the first two
// bytes of the base name, right-aligned in two places. False when the program directory
// cannot be obtained.
bool GetIniFilePath(std::string& path);

// Names the settings and help files after `baseName` instead of the program file's own base
// name: a second program installed beside the window's (the command line) reads the same
// files. An empty name restores the program file's own.
void SetSettingsBaseName(const std::string& baseName);

// Help target in the viewer's notation, located like the settings file:
// "<dir><prefix>orv.chm::/index.htm" or "<dir><base name>.chm::/index.htm".
std::string GetHelpTarget();

// The help command: opens the help file at its index page. Nothing is reported.
void ShowHelp();

}  // namespace orv
