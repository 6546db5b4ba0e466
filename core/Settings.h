#pragma once

#include <string>

namespace orv {

// Full path of the settings file. Beside the program first (the build folder, a portable
// copy): "<dir><prefix>orv.ini" when that file exists, else "<dir><base name>.ini" when that
// exists; then the installed file /etc/orvanta/orvanta.ini when it exists; else
// "<dir><base name>.ini" all the same (read as missing). The prefix is the first two bytes of
// the base name, right-aligned in two places. False when the program directory cannot be
// obtained.
bool GetIniFilePath(std::string& path);

// Names the settings and help files after `baseName` instead of the program file's own base
// name: a second program installed beside the window's (the command line) reads the same
// files. An empty name restores the program file's own.
void SetSettingsBaseName(const std::string& baseName);

// Help target in the viewer's notation, located like the settings file:
// "<dir><prefix>orv.chm::/index.htm" or "<dir><base name>.chm::/index.htm" beside the
// program, else the installed orvanta.chm in the data folder of the program's prefix
// ("<dir>../share/orvanta/" for a program in a bin folder) or in /usr/share/orvanta/, else
// "<dir><base name>.chm::/index.htm" all the same.
std::string GetHelpTarget();

// The installed folders the settings and help files are looked for in after the program's
// own folder, each ending in '/'. For tests, which point them at a test folder; empty
// arguments restore /etc/orvanta/ and /usr/share/orvanta/.
void SetInstalledFoldersForTesting(const std::string& settingsFolder,
                                   const std::string& dataFolder);

// The help command: opens the help file at its index page. Nothing is reported.
void ShowHelp();

}  // namespace orv
