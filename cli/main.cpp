#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>

#include <cstdio>
#include <thread>

#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/TerminalJobUser.h"
#include "core/Settings.h"

namespace {

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

// How long an interrupted run may take to end.
constexpr int kHardStopSeconds = 10;

// SIGINT and SIGTERM are taken by one thread of their own: every other thread has them
// blocked, so an interruption never lands inside a spooler call.
void WatchSignals(orv::cli::Interruption& interruption, bool quiet) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, &interruption, quiet] {
        int signal = 0;
        while (sigwait(&set, &signal) == 0) {
            if (interruption.Triggered()) {
                // A second signal: at once, whatever is still waiting.
                Print(stderr, QStringLiteral("orvanta-cli: ended at once; jobs may be left in "
                                             "CUPS (see lpstat -o)\n"));
                std::_Exit(130);
            }
            if (!quiet)
                Print(stderr, QStringLiteral("orvanta-cli: interrupted; cancelling every job "
                                             "no printer is taking yet (those it takes are "
                                             "let finish, not registered)\n"));
            interruption.Trigger();
            // Every wait on cupsd ends a few seconds after the interruption; should anything
            // still hold the run, it ends here.
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(kHardStopSeconds));
                Print(stderr, QStringLiteral("orvanta-cli: CUPS did not let the run end in "
                                             "time; jobs may be left in CUPS (see lpstat -o)\n"));
                std::_Exit(1);
            }).detach();
        }
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orv::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    CliOptions options;
    QString error;
    if (!ParseCommandLine(args, options, error)) {
        // A usage error after the command points to that command's --help.
        const QString command = CommandName(options.command);
        Print(stderr, QStringLiteral("orvanta-cli: %1\nTry 'orvanta-cli %2--help'.\n")
                          .arg(error, command.isEmpty() ? QString() : command + QLatin1Char(' ')));
        return kExitUsage;
    }
    switch (options.command) {
        case CliOptions::kHelp:
            Print(stdout, UsageText(options.helpFor));
            return kExitOk;
        case CliOptions::kVersion:
            Print(stdout, QStringLiteral("orvanta-cli " ORVANTA_VERSION "\n"));
            return kExitOk;
        default:
            break;
    }
    // The settings file is the window's, beside this program.
    orv::SetSettingsBaseName("orvanta");
    signal(SIGPIPE, SIG_IGN);

    switch (options.command) {
        case CliOptions::kPrinters:
            return RunPrinters(options);
        case CliOptions::kInfo:
            return RunInfo(options);
        case CliOptions::kList:
            return RunList(options);
        case CliOptions::kCheck:
            return RunCheck(options);
        default:
            break;
    }
    // Jobs are given up cleanly; the commands above just end.
    static Interruption interruption;
    WatchSignals(interruption, options.quiet);
    return options.command == CliOptions::kDownload ? RunDownload(options, interruption)
                                                    : RunDelete(options, interruption);
}
