/*
 * Turns libcups IPP answers into the spooler's printer list, job views, job states and printer
 * conditions, and turns IPP statuses into its error values. Each function reads only the message
 * it is given and keeps no state. The functions that walk every attribute move the message's own
 * attribute cursor. JobStatesOf and JobStateIn share ForEachJobState, which reads notifications
 * and Get-Jobs answers alike.
 */
#include "platform/CupsMapping.h"

#include <cstring>

Q_LOGGING_CATEGORY(lcSpooler, "orvanta.spooler", QtCriticalMsg)

namespace orv {
namespace {
// What one printer's level-2 record takes besides its strings.
}  // namespace

// Only two statuses are told apart. With notFound = kErrorInvalidPrinterName, not-found gives
// kErrorInvalidPrinterName, service-unavailable gives kErrorSpoolerUnavailable, and any other
// status, success included, gives kErrorGenFailure.
std::uint32_t ErrorOf(ipp_status_t status, std::uint32_t notFound) {
    switch (status) {
        case IPP_STATUS_ERROR_NOT_FOUND:
            return notFound;
        case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
            return kErrorSpoolerUnavailable;
        default:
            return kErrorGenFailure;
    }
}

std::string StringOf(ipp_t* ipp, const char* name) {
    // IPP_TAG_ZERO matches the name with any value tag; a missing attribute, or one without a
    // string value, gives an empty string.
    ipp_attribute_t* attr = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
    const char* value = attr ? ippGetString(attr, 0, nullptr) : nullptr;
    return value ? value : "";
}

std::vector<InstalledPrinter> PrintersOf(ipp_t* answer, std::size_t& bytesNeeded) {
    std::vector<InstalledPrinter> printers;
    bytesNeeded = 0;
    ipp_attribute_t* attr = ippFirstAttribute(answer);
    while (attr) {
        while (attr && ippGetGroupTag(attr) != IPP_TAG_PRINTER) {
            attr = ippNextAttribute(answer);
        }
        if (!attr)
            break;
        InstalledPrinter printer;
        // One printer is a run of consecutive printer-group attributes; the separator after it has
        // another group tag and ends the run.
        for (; attr && ippGetGroupTag(attr) == IPP_TAG_PRINTER; attr = ippNextAttribute(answer)) {
            const char* name = ippGetName(attr);
            const char* value = ippGetString(attr, 0, nullptr);
            if (!name || !value)
                continue;
            if (std::strcmp(name, "printer-name") == 0) {
                printer.printerName = value;
            } else if (std::strcmp(name, "printer-make-and-model") == 0) {
                printer.driverName = value;
            }
        }
        // A record without a printer name is neither listed nor counted. For printerName "Lab" and
        // driverName "HP X", the count grows by kPrinterRecordSize + 3 + 4 + 2.
        if (!printer.printerName.empty()) {
            bytesNeeded +=
                kPrinterRecordSize + printer.printerName.size() + printer.driverName.size() + 2;
            printers.push_back(std::move(printer));
        }
    }
    return printers;
}

JobView JobViewOf(ipp_t* jobAnswer) {
    JobView view;
    ipp_attribute_t* stateAttr = ippFindAttribute(jobAnswer, "job-state", IPP_TAG_ENUM);
    // A missing job-state reads as completed for the early return below, yet completed stays
    // false, so a stateless job has completed and inQueue both false.
    const int state = stateAttr ? ippGetInteger(stateAttr, 0) : IPP_JSTATE_COMPLETED;
    view.completed = stateAttr && state == IPP_JSTATE_COMPLETED;
    // Of the IPP job states, only completed is at or above IPP_JSTATE_COMPLETED, so cancelled and
    // aborted jobs go on and count as in the queue.
    if (state >= IPP_JSTATE_COMPLETED)
        return view;
    view.inQueue = true;
    view.processing = state == IPP_JSTATE_PROCESSING;
    if (ipp_attribute_t* reasons =
            ippFindAttribute(jobAnswer, "job-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(reasons); ++i) {
            const char* reason = ippGetString(reasons, i, nullptr);
            // Entries of "none" are dropped, so ["job-incoming", "none", "job-printing"] gives
            // "job-incoming,job-printing".
            if (!reason || std::strcmp(reason, "none") == 0)
                continue;
            // Appended piece by piece: GCC 12 at -O3 warns of a false overlap (-Wrestrict)
            // in `"," + text` built from a conditional.
            if (!view.reasons.empty())
                view.reasons += ',';
            view.reasons += reason;
        }
    }
    if (state == IPP_JSTATE_HELD)
        view.status |= kJobStatusPaused;
    if (state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED) {
        // Plain assignment drops the paused bit, and returning here leaves needsPrinter false.
        view.status = kJobStatusDeleted;
        return view;
    }
    if (state == IPP_JSTATE_STOPPED)
        view.status |= kJobStatusError;
    if (state == IPP_JSTATE_PROCESSING)
        view.status |= kJobStatusPrinting;
    view.needsPrinter = true;
    return view;
}

namespace {

// Calls `each(jobId, state)` for every attribute group that names a job and its state.
template <class Each>
void ForEachJobState(ipp_t* answer, Each each) {
    int jobId = 0;
    int state = 0;
    ipp_tag_t group = IPP_TAG_ZERO;
    // Reports the gathered pair only when both values are positive, then clears them, so a group
    // without a job ID or state is skipped.
    auto flush = [&] {
        if (jobId > 0 && state > 0)
            each(static_cast<std::uint32_t>(jobId), state);
        jobId = 0;
        state = 0;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
        const char* name = ippGetName(a);
        // A nameless attribute is the separator between groups; it and any change of group tag
        // close the current group. An event group with notify-job-id 12 and job-state 9 ends with
        // each(12, 9).
        if (!name || ippGetGroupTag(a) != group) {  // a separator, or a new group
            flush();
            group = ippGetGroupTag(a);
            if (!name)
                continue;
        }
        if (std::strcmp(name, "notify-job-id") == 0 || std::strcmp(name, "job-id") == 0)
            jobId = ippGetInteger(a, 0);
        else if (std::strcmp(name, "job-state") == 0)
            state = ippGetInteger(a, 0);
    }
    flush();
}

}  // namespace

std::map<std::uint32_t, int> JobStatesOf(ipp_t* notifications) {
    std::map<std::uint32_t, int> states;
    ForEachJobState(notifications, [&](std::uint32_t job, int state) { states[job] = state; });
    return states;
}

int JobStateIn(ipp_t* jobsAnswer, std::uint32_t jobId) {
    int found = 0;
    // If the job is listed more than once, the last listing wins; found stays 0 when it is absent.
    ForEachJobState(jobsAnswer, [&](std::uint32_t job, int state) {
        if (job == jobId)
            found = state;
    });
    return found;
}

std::string PrinterErrorReason(ipp_t* printerAnswer) {
    ipp_attribute_t* reasons =
        ippFindAttribute(printerAnswer, "printer-state-reasons", IPP_TAG_KEYWORD);
    for (int i = 0; reasons && i < ippGetCount(reasons); ++i) {
        const std::string reason = ippGetString(reasons, i, nullptr) ?: "";
        // Matches reasons such as "media-jam-error"; reasons ending in "-warning" or "-report" are
        // passed over.
        if (reason.ends_with("-error"))
            return reason;
    }
    return {};
}

bool PrinterOffline(ipp_t* printerAnswer) {
    ipp_attribute_t* state = ippFindAttribute(printerAnswer, "printer-state", IPP_TAG_ENUM);
    bool offline = state && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
    if (ipp_attribute_t* reasons =
            ippFindAttribute(printerAnswer, "printer-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(reasons); ++i) {
            const char* reason = ippGetString(reasons, i, nullptr);
            if (reason && std::strncmp(reason, "offline", 7) == 0)
                offline = true;
        }
    }
    return offline;
}

}  // namespace orv
