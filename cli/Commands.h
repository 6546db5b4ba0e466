#pragma once

#include <QString>

#include "cli/CliOptions.h"

namespace orv::cli {

class Interruption;

// Exit statuses.
enum ExitStatus : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Each command of the command line; they write results to standard output and messages to
// standard error, and return the exit status.
int RunPrinters(const CliOptions& options);
int RunInfo(const CliOptions& options);
// Download and delete serve several printers at once, each on a thread of its own with its
// own spooler connection to the server of -h, as the user of -U, encrypted as -E asks.
int RunDownload(const CliOptions& options, Interruption& interruption);
int RunDelete(const CliOptions& options, Interruption& interruption);
// List and check ask the printers themselves (socket:// queues), several at once.
int RunList(const CliOptions& options);
int RunCheck(const CliOptions& options);

// `text` as a JSON string, quotes included.
std::string JsonString(const QString& text);

}  // namespace orv::cli
