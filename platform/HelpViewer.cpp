/*
 * Finds a CHM viewer on the PATH once and starts it detached for each help request. The
 * constructor falls back to a QStandardPaths lookup and a detached QProcess start when the finder
 * or launcher is null. DisplayTopic remembers the first known viewer found, builds its command
 * with MakeCommand and hands it to the launcher. One process-wide instance lives in a
 * function-local slot; Instance creates it on first use, and tests can replace it.
 */
#include "platform/HelpViewer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <memory>
#include <utility>

namespace orv {

namespace {

std::string FindOnPath(const std::string& name) {
    return QStandardPaths::findExecutable(QString::fromStdString(name)).toStdString();
}

bool StartDetached(const HelpViewer::Command& command) {
    QStringList arguments;
    for (const std::string& argument : command.arguments) {
        arguments << QString::fromStdString(argument);
    }
    // The viewer's own chatter does not belong on the program's terminal.
    QProcess process;
    process.setProgram(QString::fromStdString(command.program));
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The non-static startDetached uses the program, arguments and output files set on this
    // object, and the started process outlives it.
    return process.startDetached();
}

std::unique_ptr<HelpViewer>& InstanceSlot() {
    // The slot is a function-local static, so it exists from the first call on and is empty until
    // something fills it.
    static std::unique_ptr<HelpViewer> instance;
    return instance;
}

}  // namespace

HelpViewer::HelpViewer() : HelpViewer(nullptr, nullptr) {}

HelpViewer::HelpViewer(Finder finder, Launcher launcher)
    : finder_(finder ? std::move(finder) : FindOnPath),
      launcher_(launcher ? std::move(launcher) : StartDetached) {}

const std::vector<std::string>& HelpViewer::KnownViewers() {
    static const std::vector<std::string> viewers = {"xchm", "kchmviewer"};
    return viewers;
}

HelpViewer::Command HelpViewer::MakeCommand(const std::string& viewerName,
                                            const std::string& viewerPath,
                                            const std::string& target) {
    // rfind takes the last "::": "/a/x.chm::/index.htm" gives file "/a/x.chm" and page
    // "/index.htm". Without "::", substr(0, npos) keeps the whole target and the page is empty.
    const std::size_t separator = target.rfind("::");
    const std::string file = target.substr(0, separator);
    const std::string page =
        separator == std::string::npos ? std::string() : target.substr(separator + 2);
    if (viewerName == "kchmviewer" && !page.empty()) {
        return {viewerPath, {"-showPage", page, file}};
    }
    // xchm takes the file alone and opens it at its default page, which is index.htm.
    return {viewerPath, {file}};
}

void HelpViewer::DisplayTopic(const std::string& target) {
    // The lookup runs once even when it finds nothing, so a viewer installed later is not seen by
    // this instance.
    if (!lookedUp_) {
        lookedUp_ = true;
        for (const std::string& name : KnownViewers()) {
            const std::string path = finder_(name);
            if (!path.empty()) {
                viewerName_ = name;
                viewerPath_ = path;
                break;
            }
        }
    }
    if (viewerName_.empty()) {
        return;
    }
    // The viewer reports a missing help file itself; the program says nothing.
    launcher_(MakeCommand(viewerName_, viewerPath_, target));
}

HelpViewer& HelpViewer::Instance() {
    if (!InstanceSlot()) {
        InstanceSlot() = std::make_unique<HelpViewer>();
    }
    return *InstanceSlot();
}

void HelpViewer::ReplaceInstanceForTesting(Finder finder, Launcher launcher) {
    InstanceSlot() = std::make_unique<HelpViewer>(std::move(finder), std::move(launcher));
}

}  // namespace orv
