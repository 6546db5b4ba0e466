/*
 * Finds the settings and help files beside the program. The preferred name is built from a
 * two-byte prefix of the base name followed by "orv.ini" or "orv.chm"; failing that, the base name
 * with ".ini" or ".chm" is used. The base name is the program file's own unless
 * SetSettingsBaseName stored one in a file-scope string, which both lookups read.
 */
#include "core/Settings.h"

#include <sys/stat.h>

#include "platform/HelpViewer.h"
#include "platform/ModulePath.h"

namespace orv {

namespace {

bool FileExists(const std::string& path) {
    struct stat st;
    // Any successful stat counts, so a directory of that name also counts as existing.
    return stat(path.c_str(), &st) == 0;
}

// The "%s%2s" part of the candidate names: a one-byte base name gets a blank before it.
std::string PrefixedCandidate(const std::string& directory, const std::string& baseName,
                              const char* suffix) {
    // Base "orvanta" gives "ororv.ini", "x" gives " xorv.ini", and an empty base gives two blanks
    // before "orv.ini".
    std::string prefix = baseName.substr(0, 2);
    prefix.insert(0, 2 - prefix.size(), ' ');
    return directory + prefix + suffix;
}

std::string g_settingsBaseName;

std::string ModuleBaseName() {
    // Only a stored non-empty name overrides the program file's base name.
    if (!g_settingsBaseName.empty()) {
        return g_settingsBaseName;
    }
    std::string modulePath;
    GetModuleFilePath(modulePath);
    return GetModuleBaseName(modulePath);
}

}  // namespace

void SetSettingsBaseName(const std::string& baseName) {
    g_settingsBaseName = baseName;
}

bool GetIniFilePath(std::string& path) {
    std::string directory;
    if (!GetModuleDirectory(directory)) {
        return false;
    }
    const std::string baseName = ModuleBaseName();
    const std::string candidate = PrefixedCandidate(directory, baseName, "orv.ini");
    // The fallback path is returned even when no file exists there.
    path = FileExists(candidate) ? candidate : directory + baseName + ".ini";
    return true;
}

std::string GetHelpTarget() {
    // Without a program directory the fallback is still tried, as a bare name.
    std::string directory;
    GetModuleDirectory(directory);
    const std::string baseName = ModuleBaseName();
    const std::string candidate = PrefixedCandidate(directory, baseName, "orv.chm");
    if (FileExists(candidate)) {
        return candidate + "::/index.htm";
    }
    // With no program directory, this becomes just the base name followed by ".chm::/index.htm".
    return directory + baseName + ".chm::/index.htm";
}

void ShowHelp() {
    HelpViewer::Instance().DisplayTopic(GetHelpTarget());
}

}  // namespace orv
