#include "core/Settings.h"

#include <sys/stat.h>

#include <string_view>

#include "platform/HelpViewer.h"
#include "platform/ModulePath.h"

namespace orv {

namespace {

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The "%s%2s" part of the candidate names: a one-byte base name gets a blank before it.
std::string PrefixedCandidate(const std::string& directory, const std::string& baseName,
                              const char* suffix) {
    std::string prefix = baseName.substr(0, 2);
    prefix.insert(0, 2 - prefix.size(), ' ');
    return directory + prefix + suffix;
}

std::string g_settingsBaseName;

// Where the Debian package puts the settings template and the help file.
constexpr const char* kInstalledSettingsFolder = "/etc/orvanta/";
constexpr const char* kInstalledDataFolder = "/usr/share/orvanta/";
// The installed files keep the package's name, whatever the program file is called.
constexpr const char* kInstalledBaseName = "orvanta";

std::string g_settingsFolder = kInstalledSettingsFolder;
std::string g_dataFolder = kInstalledDataFolder;

// The data folder of the prefix a program in "<prefix>/bin/" was installed to, or "".
std::string PrefixDataFolder(const std::string& directory) {
    constexpr std::string_view kBin = "/bin/";
    if (!directory.ends_with(kBin)) {
        return {};
    }
    return directory.substr(0, directory.size() - kBin.size()) + "/share/orvanta/";
}

// The first of the program's own two names in `directory` that exists, or "".
std::string BesideProgram(const std::string& directory, const std::string& baseName,
                          const char* extension) {
    const std::string candidate =
        PrefixedCandidate(directory, baseName, (std::string("orv") + extension).c_str());
    if (FileExists(candidate)) {
        return candidate;
    }
    const std::string plain = directory + baseName + extension;
    return FileExists(plain) ? plain : std::string();
}

std::string ModuleBaseName() {
    if (!g_settingsBaseName.empty()) {
        return g_settingsBaseName;
    }
    std::string modulePath;
    GetModuleFilePath(modulePath);
    return GetModuleBaseName(modulePath);
}

}  // namespace

void SetInstalledFoldersForTesting(const std::string& settingsFolder,
                                   const std::string& dataFolder) {
    g_settingsFolder = settingsFolder.empty() ? kInstalledSettingsFolder : settingsFolder;
    g_dataFolder = dataFolder.empty() ? kInstalledDataFolder : dataFolder;
}

void SetSettingsBaseName(const std::string& baseName) {
    g_settingsBaseName = baseName;
}

bool GetIniFilePath(std::string& path) {
    std::string directory;
    if (!GetModuleDirectory(directory)) {
        return false;
    }
    const std::string baseName = ModuleBaseName();
    path = BesideProgram(directory, baseName, ".ini");
    if (path.empty()) {
        const std::string installed = g_settingsFolder + kInstalledBaseName + ".ini";
        path = FileExists(installed) ? installed : directory + baseName + ".ini";
    }
    return true;
}

std::string GetHelpTarget() {
    // Without a program directory the fallback is still tried, as a bare name.
    std::string directory;
    GetModuleDirectory(directory);
    const std::string baseName = ModuleBaseName();
    std::string path = BesideProgram(directory, baseName, ".chm");
    for (const std::string& folder : {PrefixDataFolder(directory), g_dataFolder}) {
        if (path.empty() && !folder.empty() && FileExists(folder + kInstalledBaseName + ".chm")) {
            path = folder + kInstalledBaseName + ".chm";
        }
    }
    if (path.empty()) {
        path = directory + baseName + ".chm";
    }
    return path + "::/index.htm";
}

void ShowHelp() {
    HelpViewer::Instance().DisplayTopic(GetHelpTarget());
}

}  // namespace orv
