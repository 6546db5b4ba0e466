#include "cli/CliOptions.h"

#include <QFile>

namespace orv::cli {
namespace {

// Which options each command takes.
struct Allowed {
    bool printers = false;  // --printer, --all, --location, --jobs
    bool download = false;  // --as, --timeout, --force
    bool json = false;
};

Allowed AllowedFor(CliOptions::Command command) {
    switch (command) {
        case CliOptions::kPrinters:
            return {false, false, true};
        case CliOptions::kDownload:
            return {true, true, true};
        case CliOptions::kDelete:
            return {true, false, true};
        case CliOptions::kInfo:
            return {false, false, true};
        default:
            return {};
    }
}

bool ParseNumber(const QString& text, double& value) {
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && value > 0 && value < 1e7;
}

}  // namespace

QString UsageText() {
    return QStringLiteral(
        "Usage: orvanta-cli [-h SERVER[:PORT]] COMMAND [OPTION]... [ARGUMENT]...\n"
        "Stores ICC colour profiles on PostScript printers through CUPS, or deletes them.\n"
        "\n"
        "Commands:\n"
        "  printers [--json]\n"
        "      List the supported queues with the locations the settings file allows.\n"
        "  download (--printer QUEUE... | --all) [--location disk|flash|memory] [--as NAME]\n"
        "           [--timeout SECONDS] [--jobs N] [--force] [--json] FILE...\n"
        "      Store each FILE on each printer and register it, one file after the other\n"
        "      on a printer, up to N printers at once.\n"
        "  delete (--printer QUEUE... | --all) [--location disk|flash] [--jobs N] [--json]\n"
        "         NAME...\n"
        "      Unregister and delete the profiles stored under each NAME.\n"
        "  info [--json] FILE...\n"
        "      Show what each FILE holds as an ICC profile.\n"
        "\n"
        "Options:\n"
        "  -h SERVER[:PORT]   the CUPS server (a host name or a socket path), as lp -h;\n"
        "                     by default the one CUPS_SERVER or client.conf names\n"
        "  --printer QUEUE    a queue to serve; may be repeated\n"
        "  --all              every queue whose driver the settings file supports\n"
        "  --location L       disk, flash or memory; refused for a printer the settings\n"
        "                     file does not allow it for; by default disk, else flash, else\n"
        "                     memory, as the printer allows; delete takes disk or flash\n"
        "  --as NAME          store the one FILE under NAME (the 36.3 rule applies; a NAME\n"
        "                     without the file's extension gets it appended)\n"
        "  --timeout SECONDS  how long a printer that is off line or paused, or whose job\n"
        "                     reports an error, is waited for before its job is cancelled\n"
        "                     (default 60)\n"
        "  --jobs N           printers served at once (default 4)\n"
        "  --force            send files that are not valid ICC profiles\n"
        "  --json             one JSON object per line on standard output\n"
        "  --help             show this text;  --version  show the version\n"
        "\n"
        "The window's messages go to standard error, prefixed by the queue and the stored\n"
        "name. Exit status: 0 when everything succeeded, 1 when something failed, was\n"
        "refused, timed out or was interrupted, 2 for a usage error. SIGINT or SIGTERM\n"
        "cancels every job not yet being sent to a printer. See orvanta-cli(1).\n");
}

bool ParseCommandLine(const std::vector<std::string>& args, CliOptions& options, QString& error) {
    options = CliOptions();
    bool endOfOptions = false;
    bool sawLocation = false, sawTimeout = false, sawJobs = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const QString arg = QFile::decodeName(QByteArray::fromStdString(args[i]));
        auto value = [&](QString& out) {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("option %1 needs a value").arg(arg);
                return false;
            }
            out = QFile::decodeName(QByteArray::fromStdString(args[++i]));
            return true;
        };
        if (endOfOptions || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            if (options.command == CliOptions::kNone) {
                static const std::pair<const char*, CliOptions::Command> kCommands[] = {
                    {"printers", CliOptions::kPrinters},
                    {"download", CliOptions::kDownload},
                    {"delete", CliOptions::kDelete},
                    {"info", CliOptions::kInfo}};
                for (const auto& [name, command] : kCommands) {
                    if (arg == QLatin1String(name))
                        options.command = command;
                }
                if (options.command == CliOptions::kNone) {
                    error = QStringLiteral("unknown command %1").arg(arg);
                    return false;
                }
            } else {
                options.operands << arg;
            }
            continue;
        }
        if (arg == QLatin1String("--")) {
            endOfOptions = true;
            continue;
        }
        if (arg == QLatin1String("--help")) {
            options.command = CliOptions::kHelp;
            return true;
        }
        if (arg == QLatin1String("--version")) {
            options.command = CliOptions::kVersion;
            return true;
        }
        if (arg == QLatin1String("-h")) {
            if (!value(options.server))
                return false;
            if (options.server.isEmpty()) {
                error = QStringLiteral("-h needs a server");
                return false;
            }
            continue;
        }
        const Allowed allowed = AllowedFor(options.command);
        const bool printerOption =
            arg == QLatin1String("--printer") || arg == QLatin1String("--all") ||
            arg == QLatin1String("--location") || arg == QLatin1String("--jobs");
        const bool downloadOption = arg == QLatin1String("--as") ||
                                    arg == QLatin1String("--timeout") ||
                                    arg == QLatin1String("--force");
        if (options.command == CliOptions::kNone &&
            (printerOption || downloadOption || arg == QLatin1String("--json"))) {
            error = QStringLiteral("%1 comes after the command").arg(arg);
            return false;
        }
        if ((printerOption && !allowed.printers) || (downloadOption && !allowed.download) ||
            (arg == QLatin1String("--json") && !allowed.json)) {
            error = QStringLiteral("this command takes no %1").arg(arg);
            return false;
        }
        QString text;
        if (arg == QLatin1String("--printer")) {
            if (!value(text))
                return false;
            if (text.isEmpty()) {
                error = QStringLiteral("--printer needs a queue name");
                return false;
            }
            if (!options.printers.contains(text))
                options.printers << text;
        } else if (arg == QLatin1String("--all")) {
            options.all = true;
        } else if (arg == QLatin1String("--location")) {
            if (sawLocation) {
                error = QStringLiteral("--location is given twice");
                return false;
            }
            sawLocation = true;
            if (!value(options.location))
                return false;
            const bool known = options.location == QLatin1String("disk") ||
                               options.location == QLatin1String("flash") ||
                               (options.location == QLatin1String("memory") &&
                                options.command == CliOptions::kDownload);
            if (!known) {
                error = options.command == CliOptions::kDelete
                            ? QStringLiteral("delete takes --location disk or flash")
                            : QStringLiteral("--location takes disk, flash or memory");
                return false;
            }
        } else if (arg == QLatin1String("--as")) {
            if (options.hasStoreAs) {
                error = QStringLiteral("--as is given twice");
                return false;
            }
            options.hasStoreAs = true;
            if (!value(options.storeAs))
                return false;
        } else if (arg == QLatin1String("--timeout")) {
            if (sawTimeout || !value(text) || !ParseNumber(text, options.timeoutSeconds)) {
                error = QStringLiteral("--timeout takes a number of seconds above 0, once");
                return false;
            }
            sawTimeout = true;
        } else if (arg == QLatin1String("--jobs")) {
            double jobs = 0;
            if (sawJobs || !value(text) || !ParseNumber(text, jobs) || jobs != int(jobs) ||
                jobs > 1000) {
                error = QStringLiteral("--jobs takes a whole number from 1 to 1000, once");
                return false;
            }
            sawJobs = true;
            options.jobs = int(jobs);
        } else if (arg == QLatin1String("--force")) {
            options.force = true;
        } else if (arg == QLatin1String("--json")) {
            options.json = true;
        } else {
            error = QStringLiteral("unknown option %1").arg(arg);
            return false;
        }
    }

    switch (options.command) {
        case CliOptions::kNone:
            error = QStringLiteral("no command given");
            return false;
        case CliOptions::kDownload:
        case CliOptions::kDelete:
            if (options.printers.isEmpty() && !options.all) {
                error = QStringLiteral("name the printers with --printer QUEUE or --all");
                return false;
            }
            [[fallthrough]];
        case CliOptions::kInfo:
            if (options.operands.isEmpty()) {
                error = options.command == CliOptions::kDelete
                            ? QStringLiteral("no stored name given")
                            : QStringLiteral("no file given");
                return false;
            }
            if (options.hasStoreAs && options.operands.size() > 1) {
                error = QStringLiteral("--as names one file only");
                return false;
            }
            return true;
        case CliOptions::kPrinters:
            if (!options.operands.isEmpty()) {
                error = QStringLiteral("printers takes no arguments");
                return false;
            }
            return true;
        default:
            return true;
    }
}

}  // namespace orv::cli
