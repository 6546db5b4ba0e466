#include "platform/ModulePath.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace orv {

namespace {

std::string& FakeModulePath() {
    static std::string path;
    return path;
}

}  // namespace

bool GetModuleFilePath(std::string& path) {
    if (!FakeModulePath().empty()) {
        path = FakeModulePath();
        return true;
    }
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A full buffer may mean a cut path: refuse it rather than look beside the wrong file.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) {
        return false;
    }
    path.assign(buffer.data(), static_cast<std::size_t>(n));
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
