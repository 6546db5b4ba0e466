/*
 * Turns the program's arguments into a CliOptions in two passes of QCommandLineParser: a first
 * pass reads only the options allowed before the command word, and a second, fresh parser reads
 * everything after that word with the options the command takes. Two static tables drive both
 * passes, the --help text and the error wording. kCommands names the commands; kOptions gives each
 * option and a bit mask of the commands that take it. Every argument enters as Latin-1, one
 * character per byte, so values and operands can be turned back into their exact bytes. Checks run
 * in order: parse, the anywhere options, the command's options, then the operands; the first
 * failure sets `error` and stops.
 */
#include "cli/CliOptions.h"

#include <QCommandLineParser>
#include <QFile>

namespace orv::cli {
namespace {

using Command = CliOptions::Command;

// One bit per Command value, so a set of commands is an OR of masks; for example Bit(kDownload) is
// 1u << 4 = 16, and kJobCommands is 16 | 32 = 48.
constexpr unsigned Bit(Command command) {
    return 1u << command;
}
constexpr unsigned kAnywhere = 0;  // before the command or after it, with every command
constexpr unsigned kJobCommands = Bit(CliOptions::kDownload) | Bit(CliOptions::kDelete);
constexpr unsigned kQueryCommands = Bit(CliOptions::kList) | Bit(CliOptions::kCheck);
constexpr unsigned kPrinterCommands = kJobCommands | kQueryCommands;
// --json is not kAnywhere, so it is refused before the command word ("--json comes after the
// command") but taken by each of these six commands.
constexpr unsigned kEveryCommand =
    Bit(CliOptions::kPrinters) | kPrinterCommands | Bit(CliOptions::kInfo);

struct CommandRow {
    const char* name;
    Command command;
    const char* synopsis;     // its lines in --help
    const char* description;  // likewise
};

// The order here is the order of the commands in the full --help; ParseCommandLine matches the
// command word against `name` exactly and case-sensitively.
const CommandRow kCommands[] = {
    {"printers", CliOptions::kPrinters, "  printers [--json]\n",
     "      List the supported queues with the locations the settings file allows.\n"},
    {"download", CliOptions::kDownload,
     "  download (--printer QUEUE... | --all) [--location disk|flash|memory] [--as NAME]\n"
     "           [--timeout SECONDS] [--jobs N] [--force] [--json] FILE...\n",
     "      Store each FILE on each printer and register it, one file after the other\n"
     "      on a printer, up to N printers at once.\n"},
    {"delete", CliOptions::kDelete,
     "  delete (--printer QUEUE... | --all) [--location disk|flash] [--jobs N] [--json]\n"
     "         NAME...\n",
     "      Unregister and delete the profiles stored under each NAME.\n"},
    {"list", CliOptions::kList,
     "  list (--printer QUEUE... | --all) [--location disk|flash] [--jobs N] [--json]\n",
     "      Ask each printer (socket:// queues) for every file in the location's\n"
     "      profile folder, with its size.\n"},
    {"check", CliOptions::kCheck,
     "  check (--printer QUEUE... | --all) [--location disk|flash] [--jobs N] [--json]\n"
     "        FILE...\n",
     "      Ask each printer whether it holds each FILE under its name, byte for byte:\n"
     "      identical, differs, missing or unverifiable.\n"},
    {"info", CliOptions::kInfo, "  info [--json] FILE...\n",
     "      Show what each FILE holds as an ICC profile.\n"},
};

struct OptionRow {
    const char* name;       // one letter after -, or a word after --
    const char* valueName;  // empty for an option without a value
    unsigned commands;      // the Bit of each command that takes it, or kAnywhere
    const char* help;       // its lines in --help
};

// Both parsers are built from this table, and FindOption also uses it to tell an unknown option
// from one given in the wrong place.
const OptionRow kOptions[] = {
    {"h", "SERVER", kAnywhere,
     "  -h SERVER[:PORT]   the CUPS server (a host name or a socket path), as lp -h;\n"
     "                     by default the one CUPS_SERVER or client.conf names\n"},
    {"E", "", kAnywhere,
     "  -E                 require encryption on the connection to the server, as lp -E;\n"
     "                     by default as CUPS_ENCRYPTION or client.conf asks\n"},
    {"U", "USER", kAnywhere,
     "  -U USER            the user name the jobs are sent as, as lp -U; by default\n"
     "                     CUPS_USER, client.conf's User, or the user running it\n"},
    {"printer", "QUEUE", kPrinterCommands,
     "  --printer QUEUE    a queue to serve; may be repeated\n"},
    {"all", "", kPrinterCommands,
     "  --all              every queue whose driver the settings file supports\n"},
    {"location", "L", kPrinterCommands,
     "  --location L       disk, flash or memory; refused for a printer the settings\n"
     "                     file does not allow it for; by default disk, else flash, else\n"
     "                     memory, as the printer allows; delete, list and check take\n"
     "                     disk or flash\n"},
    {"as", "NAME", Bit(CliOptions::kDownload),
     "  --as NAME          store the one FILE under NAME (the 36.3 rule applies; a NAME\n"
     "                     without the file's extension gets it appended)\n"},
    {"timeout", "SECONDS", Bit(CliOptions::kDownload),
     "  --timeout SECONDS  how long a printer that is off line or paused, or whose job\n"
     "                     reports an error, is waited for before its job is cancelled\n"
     "                     (default 60), and another run holding the same name on the\n"
     "                     same printer before this one is busy\n"},
    {"jobs", "N", kPrinterCommands, "  --jobs N           printers served at once (default 4)\n"},
    {"verify", "MODE", kJobCommands,
     "  --verify MODE      after the jobs, ask the printer (a socket:// queue) what it\n"
     "                     holds: size (the default) compares the stored file's size,\n"
     "                     bytes every byte, none asks nothing; a delete checks that the\n"
     "                     file is gone. A printer that cannot be asked keeps the\n"
     "                     spooler's outcome (verified: unverifiable)\n"},
    {"force", "", Bit(CliOptions::kDownload),
     "  --force            send files that are not valid ICC profiles\n"},
    {"json", "", kEveryCommand,
     "  --json             one JSON object per line on standard output\n"},
    {"quiet", "", kAnywhere,
     "  --quiet            only the result lines; nothing on standard error but usage\n"
     "                     errors and failures that end the run\n"},
    {"help", "", kAnywhere,
     "  --help             show this text; after a command, that command's usage\n"},
    {"version", "", kAnywhere, "  --version          show the version\n"},
};

const char kUsageHead[] =
    "Usage: orvanta-cli [-h SERVER[:PORT]] [-E] [-U USER] COMMAND [OPTION]... [ARGUMENT]...\n";
const char kUsageFoot[] =
    "The window's messages go to standard error, prefixed by the queue and the stored\n"
    "name. Result lines have tab-separated fields, in which a backslash, a tab, a newline,\n"
    "a carriage return and each byte that is not UTF-8 are written \\\\, \\t, \\n, \\r and \\xHH.\n"
    "Exit status: 0 when everything succeeded, 1 when something failed, was\n"
    "refused, timed out or was interrupted, 2 for a usage error. SIGINT or SIGTERM\n"
    "cancels every job not yet being sent to a printer. See orvanta-cli(1).\n";

// A mask of 0 holds no command's bit, so kAnywhere has to be tested on its own before the bit
// test.
bool Takes(const OptionRow& option, Command command) {
    return option.commands == kAnywhere || (option.commands & Bit(command)) != 0;
}

// Linear search by the name as typed without dashes; null when the table has no such option.
const OptionRow* FindOption(const QString& name) {
    for (const OptionRow& option : kOptions) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

// One letter gets one dash and a word gets two: "h" becomes "-h" and "jobs" becomes "--jobs",
// matching how the options are spelt in the help text.
QString Dashed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Arguments reach the parser with each byte as one character (Latin-1), so that nothing is
// lost on the way; a value is turned back into its bytes, or into text as file names are.
QString Text(const QString& value) {
    return QFile::decodeName(value.toLatin1());
}

// The options that `command` takes (kNone: those that may come before the command).
void AddOptions(QCommandLineParser& parser, Command command) {
    // With kNone only the kAnywhere options are added, so the first pass fails on any command
    // option placed before the command word. The description is left empty because the help text
    // comes from kOptions instead.
    for (const OptionRow& option : kOptions) {
        if (option.commands == kAnywhere ||
            (command != CliOptions::kNone && Takes(option, command)))
            parser.addOption(QCommandLineOption(QLatin1String(option.name), QString(),
                                                QLatin1String(option.valueName)));
    }
}

// The values given for `name`, which need not be an option of this parser.
QStringList Values(const QCommandLineParser& parser, const char* name) {
    // optionNames() lists only the options actually found on the command line, so this is empty
    // for an option that was not given, without asking the parser for an option it may not define.
    return parser.optionNames().contains(QLatin1String(name)) ? parser.values(QLatin1String(name))
                                                              : QStringList();
}

bool Has(const QCommandLineParser& parser, const char* name) {
    return parser.optionNames().contains(QLatin1String(name));
}

// When no option is unknown, the parser's own error text is used, such as a missing value.
// Otherwise only the first unknown name is reported. A name that kOptions holds is known but
// misplaced: before the command word (kNone) it belongs after it, and after it the command does
// not take it.
QString ParseError(const QCommandLineParser& parser, Command command) {
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.isEmpty())
        return parser.errorText();
    const QString option = Dashed(unknown.front());
    if (!FindOption(unknown.front()))
        return QStringLiteral("unknown option %1").arg(option);
    return command == CliOptions::kNone ? QStringLiteral("%1 comes after the command").arg(option)
                                        : QStringLiteral("this command takes no %1").arg(option);
}

// Runs on both parsers, once for the words before the command and once for those after it. A later
// -h or -U therefore replaces an earlier one: "-h A download -h B" leaves the server as B.
bool ReadAnywhere(const QCommandLineParser& parser, CliOptions& options, QString& error) {
    if (Has(parser, "h")) {
        options.server = Text(parser.value(QStringLiteral("h")));
        if (options.server.isEmpty()) {
            error = QStringLiteral("-h needs a server");
            return false;
        }
    }
    if (Has(parser, "U")) {
        options.user = Text(parser.value(QStringLiteral("U")));
        if (options.user.isEmpty()) {
            error = QStringLiteral("-U needs a user name");
            return false;
        }
    }
    // OR-ed with the earlier value so that a flag from the first pass survives the second parse.
    options.requireEncryption = options.requireEncryption || Has(parser, "E");
    options.quiet = options.quiet || Has(parser, "quiet");
    // --help wins over --version when both are given; the caller decides what to do with the rest
    // of the words.
    if (Has(parser, "help"))
        options.command = CliOptions::kHelp;
    else if (Has(parser, "version"))
        options.command = CliOptions::kVersion;
    return true;
}

// Accepts only values above 0 and below 1e7, which refuses "0", negatives and huge numbers.
// `value` is written even when the text is refused.
bool ParseNumber(const QString& text, double& value) {
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && value > 0 && value < 1e7;
}

// At most one --location. "memory" is accepted only for download, so the error names whichever
// command refused it, as in "delete takes --location disk or flash".
bool ReadLocation(const QCommandLineParser& parser, CliOptions& options, QString& error) {
    const QStringList values = Values(parser, "location");
    if (values.size() > 1) {
        error = QStringLiteral("--location is given twice");
        return false;
    }
    if (values.isEmpty())
        return true;
    // Assigned before the check; on failure the caller gets false and `error`, so the bad value is
    // never used.
    options.location = values.front();
    const bool known =
        options.location == QLatin1String("disk") || options.location == QLatin1String("flash") ||
        (options.location == QLatin1String("memory") && options.command == CliOptions::kDownload);
    if (!known) {
        error = options.command == CliOptions::kDownload
                    ? QStringLiteral("--location takes disk, flash or memory")
                    : QStringLiteral("%1 takes --location disk or flash")
                          .arg(CommandName(options.command));
    }
    return known;
}

// Each number may be given at most once. --timeout is parsed straight into options.timeoutSeconds,
// while --jobs goes through a double so that fractions can be refused.
bool ReadNumbers(const QCommandLineParser& parser, CliOptions& options, QString& error) {
    const QStringList timeouts = Values(parser, "timeout");
    if (timeouts.size() > 1 ||
        (timeouts.size() == 1 && !ParseNumber(timeouts.front(), options.timeoutSeconds))) {
        error = QStringLiteral("--timeout takes a number of seconds above 0, once");
        return false;
    }
    const QStringList jobs = Values(parser, "jobs");
    // Starts from the default of 4 so that an absent --jobs keeps it. "--jobs 0.5" passes
    // ParseNumber, but int(0.5) is 0 and differs from 0.5, so it is refused; "--jobs 1001" fails
    // the upper bound.
    double count = options.jobs;
    if (jobs.size() > 1 || (jobs.size() == 1 && (!ParseNumber(jobs.front(), count) ||
                                                 count != int(count) || count > 1000))) {
        error = QStringLiteral("--jobs takes a whole number from 1 to 1000, once");
        return false;
    }
    options.jobs = int(count);
    return true;
}

// Must run after options.command holds the real command, because ReadLocation's rules depend on
// it.
bool ReadCommandOptions(const QCommandLineParser& parser, CliOptions& options, QString& error) {
    for (const QString& value : Values(parser, "printer")) {
        const QString queue = Text(value);
        if (queue.isEmpty()) {
            error = QStringLiteral("--printer needs a queue name");
            return false;
        }
        // Drops repeats while keeping first-seen order: "--printer A --printer B --printer A"
        // gives [A, B].
        if (!options.printers.contains(queue))
            options.printers << queue;
    }
    options.all = Has(parser, "all");
    options.force = Has(parser, "force");
    options.json = Has(parser, "json");
    const QStringList verify = Values(parser, "verify");
    if (!verify.isEmpty()) {
        const QString& mode = verify.front();
        if (verify.size() > 1 || (mode != QLatin1String("none") && mode != QLatin1String("size") &&
                                  mode != QLatin1String("bytes"))) {
            error = QStringLiteral("--verify takes none, size or bytes, once");
            return false;
        }
        options.verify = mode == QLatin1String("none")   ? VerifyMode::kNone
                         : mode == QLatin1String("size") ? VerifyMode::kSize
                                                         : VerifyMode::kBytes;
    }
    const QStringList storeAs = Values(parser, "as");
    if (storeAs.size() > 1) {
        error = QStringLiteral("--as is given twice");
        return false;
    }
    options.hasStoreAs = !storeAs.isEmpty();
    // value(0) of an empty list is an empty string, so storeAs is empty whenever hasStoreAs is
    // false.
    options.storeAs = Text(storeAs.value(0));
    // Short-circuits, so a bad --location is reported and --timeout and --jobs are not read.
    return ReadLocation(parser, options, error) && ReadNumbers(parser, options, error);
}

// Checks that the operands fit the command once every option has been read. A command that serves
// printers needs either --printer or --all.
bool CheckOperands(const CliOptions& options, QString& error) {
    switch (options.command) {
        case CliOptions::kList:
            if (options.printers.isEmpty() && !options.all) {
                error = QStringLiteral("name the printers with --printer QUEUE or --all");
                return false;
            }
            if (!options.operands.isEmpty()) {
                error = QStringLiteral("list takes no arguments");
                return false;
            }
            return true;
        case CliOptions::kDownload:
        case CliOptions::kDelete:
        case CliOptions::kCheck:
            if (options.printers.isEmpty() && !options.all) {
                error = QStringLiteral("name the printers with --printer QUEUE or --all");
                return false;
            }
            // download, delete and check then share info's rule that at least one operand is
            // required. --as can only reach here from download, since no other command's parser
            // accepts it.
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
        // help and version return before this function is reached; any other command has nothing
        // to check.
        default:
            return true;
    }
}

// Reads what follows the command word: `words` starts with the program's name.
bool ParseCommand(const CommandRow& row, const QStringList& words, CliOptions& options,
                  QString& error) {
    // Set before ReadAnywhere, so that a --help or --version after the command word can overwrite
    // it while helpFor still records which command was asked about.
    options.command = row.command;
    QCommandLineParser parser;
    AddOptions(parser, row.command);
    // parse() skips the first word as the program name, which is why the caller puts the program's
    // name where the command word was. This parser keeps the default mode, so options and operands
    // may be mixed after the command.
    if (!parser.parse(words)) {
        error = ParseError(parser, row.command);
        return false;
    }
    if (!ReadAnywhere(parser, options, error))
        return false;
    if (options.command == CliOptions::kHelp) {
        options.helpFor = row.command;
        return true;
    }
    if (options.command == CliOptions::kVersion)
        return true;
    if (!ReadCommandOptions(parser, options, error))
        return false;
    // toLatin1 undoes the Latin-1 widening, which gives back the exact bytes of each file or
    // stored name.
    for (const QString& operand : parser.positionalArguments())
        options.operands << operand.toLatin1();
    return CheckOperands(options, error);
}

}  // namespace

// Searches kCommands, so help and version, which have no row there, get an empty name.
QString CommandName(Command command) {
    for (const CommandRow& row : kCommands) {
        if (row.command == command)
            return QLatin1String(row.name);
    }
    return QString();
}

// For a single command: its own row plus the options it Takes, which always include the kAnywhere
// ones, under a shorter usage line without the description and footer. For kNone: every row and
// every option.
QString UsageText(Command command) {
    QString text;
    for (const CommandRow& row : kCommands) {
        if (command == CliOptions::kNone || command == row.command)
            text += QLatin1String(row.synopsis) + QLatin1String(row.description);
    }
    QString options;
    for (const OptionRow& option : kOptions) {
        if (command == CliOptions::kNone || Takes(option, command))
            options += QString::fromUtf8(option.help);
    }
    if (command != CliOptions::kNone) {
        return QStringLiteral("Usage: orvanta-cli [-h SERVER[:PORT]] [-E] [-U USER]\n") + text +
               QStringLiteral("\nOptions:\n") + options;
    }
    return QLatin1String(kUsageHead) +
           QStringLiteral(
               "Stores ICC colour profiles on PostScript printers through CUPS, or deletes "
               "them.\n\nCommands:\n") +
           text + QStringLiteral("\nOptions:\n") + options + QLatin1Char('\n') +
           QString::fromUtf8(kUsageFoot);
}

// Starts from a default CliOptions, so nothing from an earlier call carries over. Each byte of
// each argument becomes one Latin-1 character after a leading program name, because both parse()
// calls skip that first word.
bool ParseCommandLine(const std::vector<std::string>& args, CliOptions& options, QString& error) {
    options = CliOptions();
    QStringList words{QStringLiteral("orvanta-cli")};
    for (const std::string& arg : args)
        words << QString::fromLatin1(arg.data(), static_cast<qsizetype>(arg.size()));

    // First the options before the command word; everything from that word on is the
    // command's.
    QCommandLineParser global;
    AddOptions(global, CliOptions::kNone);
    // From the first word that is not an option onward, everything becomes positional, so the
    // options written after the command word are left for that command's own parser.
    global.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!global.parse(words)) {
        error = ParseError(global, CliOptions::kNone);
        return false;
    }
    if (!ReadAnywhere(global, options, error))
        return false;
    // --help or --version before any command returns here with helpFor left at kNone, so the full
    // text is shown and any words after it are ignored.
    if (options.command != CliOptions::kNone)
        return true;  // --help or --version before any command
    QStringList rest = global.positionalArguments();
    if (rest.isEmpty()) {
        error = QStringLiteral("no command given");
        return false;
    }
    for (const CommandRow& row : kCommands) {
        if (rest.front() == QLatin1String(row.name)) {
            // The command word is replaced by the program name so that the second parse() skips it
            // as its first word.
            rest.front() = words.front();
            return ParseCommand(row, rest, options, error);
        }
    }
    // The word is shown as text decoded from its bytes, the same way a file name is.
    error = QStringLiteral("unknown command %1").arg(Text(rest.front()));
    return false;
}

}  // namespace orv::cli
