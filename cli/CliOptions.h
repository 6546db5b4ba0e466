#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "core/JobRequest.h"

namespace orv::cli {

// What the command line asks for, read from the arguments alone (no environment).
struct CliOptions {
    enum Command { kNone, kHelp, kVersion, kPrinters, kDownload, kDelete, kInfo, kList, kCheck };
    Command command = kNone;
    Command helpFor = kNone;  // kHelp: the command whose --help was asked; kNone: the whole text
    QString server;           // -h SERVER[:PORT]; empty: libcups's default
    QString user;             // -U USER; empty: libcups's default
    bool requireEncryption = false;  // -E; otherwise as libcups's default (client.conf)
    bool quiet = false;              // --quiet: only the result lines, and fatal failures
    QStringList printers;            // --printer, in the order given, without repeats
    bool all = false;                // --all: every supported printer
    QString location;  // --location: "disk", "flash", "memory"; empty: the printer's first
    QString storeAs;   // --as NAME
    bool hasStoreAs = false;
    double timeoutSeconds = 60;  // --timeout: how long an off-line or paused printer is waited for
    int jobs = 4;                // --jobs: printers served at once
    bool json = false;
    bool force = false;  // --force: send files that are not valid ICC profiles
    // --verify: what the printer is asked after a download or delete (default its size).
    VerifyMode verify = VerifyMode::kSize;
    // Files (download, info, check) or stored names (delete), as the bytes given: a file name need
    // not be UTF-8.
    QByteArrayList operands;
};

// Reads argv[1..]. False with `error` set (one line, for standard error) on a usage error.
bool ParseCommandLine(const std::vector<std::string>& args, CliOptions& options, QString& error);

// The word that names `command` on the command line; empty for none.
QString CommandName(CliOptions::Command command);

// The text of --help: of one command (its own --help), or of them all for kNone.
QString UsageText(CliOptions::Command command = CliOptions::kNone);

}  // namespace orv::cli
