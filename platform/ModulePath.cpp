#include "platform/ModulePath.h"

#include <unistd.h>

#include <climits>
#include <string_view>
#include <vector>

namespace orv {

namespace {

std::string& FakeModulePath() {
    static std::string path;
    return path;
}

}  // namespace

std::string ProgramPathFromLink(std::string link) {
    constexpr std::string_view kDeleted = " (deleted)";
    if (link.ends_with(kDeleted)) {
        link.resize(link.size() - kDeleted.size());
    }
    return link;
}

namespace {

// The program file as it was when the process started. A package upgrade replaces the file
// while the program runs; the kernel then names the old one ".../orvanta (deleted)", but
// the folder is still the one to look in.
std::string ReadProgramPath() {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A full buffer may mean a cut path: refuse it rather than look beside the wrong file.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) {
        return {};
    }
    return ProgramPathFromLink(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

const std::string& ProgramPath() {
    static const std::string path = ReadProgramPath();
    return path;
}

// Taken as the program is loaded, before anything can replace its file.
[[maybe_unused]] const std::string& g_programPathAtStart = ProgramPath();

}  // namespace

bool GetModuleFilePath(std::string& path) {
    if (!FakeModulePath().empty()) {
        path = FakeModulePath();
        return true;
    }
    if (ProgramPath().empty()) {
        return false;
    }
    path = ProgramPath();
    return true;
}

bool GetModuleDirectory(std::string& directory) {
    std::string path;
    if (!GetModuleFilePath(path)) {
        return false;
    }
    directory = path.substr(0, path.rfind('/') + 1);
    return true;
}

std::string GetModuleBaseName(const std::string& modulePath) {
    const std::string name = modulePath.substr(modulePath.rfind('/') + 1);
    return name.substr(0, name.rfind('.'));
}

void SetModulePathForTesting(const std::string& path) {
    FakeModulePath() = path;
}

}  // namespace orv
