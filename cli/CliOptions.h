#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace orv::cli {

// What the command line asks for, read from the arguments alone (no environment).
struct CliOptions {
    enum Command { kNone, kHelp, kVersion, kPrinters, kDownload, kDelete, kInfo };
    Command command = kNone;
    QString server;        // -h SERVER[:PORT]; empty: libcups's default
    QStringList printers;  // --printer, in the order given, without repeats
    bool all = false;      // --all: every supported printer
    QString location;      // --location: "disk", "flash", "memory"; empty: the printer's first
    QString storeAs;       // --as NAME
    bool hasStoreAs = false;
    double timeoutSeconds = 60;  // --timeout: how long an off-line or paused printer is waited for
    int jobs = 4;                // --jobs: printers served at once
    bool json = false;
    bool force = false;    // --force: send files that are not valid ICC profiles
    QStringList operands;  // files (download, info) or stored names (delete)
};

// Reads argv[1..]. False with `error` set (one line, for standard error) on a usage error.
bool ParseCommandLine(const std::vector<std::string>& args, CliOptions& options, QString& error);

// The text of --help.
QString UsageText();

}  // namespace orv::cli
