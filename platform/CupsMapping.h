#pragma once

#include <cups/cups.h>

#include <QLoggingCategory>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Spooler.h"

// The spooler's failures, each with the text libcups gives for it. Silent unless enabled,
// for example with QT_LOGGING_RULES="orvanta.spooler=true".
Q_DECLARE_LOGGING_CATEGORY(lcSpooler)

namespace orv {

// How CUPS's answers read as the spooler's records: pure functions over IPP messages.

// The last-error value for a failed request; `notFound` for "not found", whose meaning
// depends on what was asked for (a queue, a job).
std::uint32_t ErrorOf(ipp_status_t status, std::uint32_t notFound);

// The printers of a CUPS-Get-Printers answer, with their make and model as driver name, and
// the bytes their level-2 records would take.
std::vector<InstalledPrinter> PrintersOf(ipp_t* answer, std::size_t& bytesNeeded);

// A job as its Get-Job-Attributes answer shows it.
struct JobView {
    bool inQueue = false;       // false: completed, or no state at all (gone)
    bool completed = false;     // its state says completed
    std::uint32_t status = 0;   // kJobStatusDeleted (cancelled, aborted), kJobStatusError
                                // (stopped), kJobStatusPrinting (processing)
    bool needsPrinter = false;  // the printer's state decides whether it is off line
    bool processing = false;    // the printer is being sent the job now
    std::string reasons;        // job-state-reasons, comma-separated
};
JobView JobViewOf(ipp_t* jobAnswer);
// The states of jobs as event notifications (Get-Notifications) report them, by job ID.
std::map<std::uint32_t, int> JobStatesOf(ipp_t* notifications);
// The state of job `jobId` in a Get-Jobs answer, 0 when it is not listed.
int JobStateIn(ipp_t* jobsAnswer, std::uint32_t jobId);

// True when the printer's answer shows it stopped (paused included) or reports a reason
// beginning with "offline" (offline-report).
bool PrinterOffline(ipp_t* printerAnswer);

// The first of the printer's state reasons of error severity ("...-error"), "" when none.
std::string PrinterErrorReason(ipp_t* printerAnswer);

// The first value of a text attribute, "" when it is missing.
std::string StringOf(ipp_t* ipp, const char* name);

}  // namespace orv
