#pragma once

#include <string>

namespace orv {

// Full path of the running program file (/proc/self/exe, resolved), taken once when the
// program starts, so a file replaced while it runs still gives its folder. False when it
// cannot be obtained.
bool GetModuleFilePath(std::string& path);

// Directory of the running program file, ending in '/'.
bool GetModuleDirectory(std::string& directory);

// The program file's name without directory and without extension (the text from its last
// dot on); "orvanta" for /usr/lib/orvanta/orvanta.
std::string GetModuleBaseName(const std::string& modulePath);

// The program's path from the link /proc/self/exe holds: without the " (deleted)" the
// kernel adds once the file has been removed or replaced.
std::string ProgramPathFromLink(std::string link);

// Makes the functions above report `path` as the program file; an empty path restores the
// real one. For tests, which place settings and help files beside a fake program.
void SetModulePathForTesting(const std::string& path);

}  // namespace orv
