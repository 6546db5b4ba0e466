#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orv {

// Opens the compiled help file in a CHM viewer found on the PATH. The viewer is looked for
// once, at the first request; when none is installed every request does nothing.
class HelpViewer {
public:
    struct Command {
        std::string program;
        std::vector<std::string> arguments;
    };
    // Full path of an executable on the PATH, or "" when there is none.
    using Finder = std::function<std::string(const std::string& name)>;
    // Starts the command detached from this process; true when it was started.
    using Launcher = std::function<bool(const Command& command)>;

    // A null finder or launcher stands for the real PATH lookup or detached start.
    HelpViewer();
    HelpViewer(Finder finder, Launcher launcher);

    // `target` is "<help file>::<page>", e.g. "/usr/share/orvanta/orvanta.chm::/index.htm".
    void DisplayTopic(const std::string& target);

    // The command that shows `target` with the viewer `viewerName` found at `viewerPath`.
    static Command MakeCommand(const std::string& viewerName, const std::string& viewerPath,
                               const std::string& target);

    // The viewers tried, in order of preference.
    static const std::vector<std::string>& KnownViewers();

    // The process-wide viewer used by the help command.
    static HelpViewer& Instance();
    static void ReplaceInstanceForTesting(Finder finder, Launcher launcher);

private:
    Finder finder_;
    Launcher launcher_;
    bool lookedUp_ = false;
    std::string viewerName_;  // empty: no viewer installed
    std::string viewerPath_;
};

}  // namespace orv
