/*
 * Reads one spooler look at a watched job three ways. ReadJob classifies it, WaitOf turns that
 * reading into the kind of wait the user's patience counts, and Follow folds it into the progress
 * carried from earlier looks. A caller gives the same JobLook to each. Follow keeps no state of
 * its own: the JobProgress it returns is passed back in at the next look.
 */
#include "core/JobWatch.h"

#include "platform/Spooler.h"

namespace orv {
namespace {

// For a transfer, the error bit counts only when the last error is neither success nor the
// insufficient-buffer left by the size query.
bool ErrorPutToUser(const JobLook& look, bool followUp) {
    return followUp || (look.error != kErrorSuccess && look.error != kErrorInsufficientBuffer);
}

}  // namespace

// The order of the tests sets precedence. A job marked both off line and in error reads Offline,
// and one both deleted and paused reads Failed.
JobReading ReadJob(const JobLook& look, bool followUp) {
    if (!look.answered) {
        return look.error == kErrorInvalidParameter ? JobReading::LeftQueue
               : look.error == kErrorJobUnknown     ? JobReading::Unknown
                                                    : JobReading::SpoolerDown;
    }
    if (look.status & kJobStatusOffline)
        return JobReading::Offline;
    if (look.status & kJobStatusDeleted)
        return JobReading::Failed;
    if (look.status & kJobStatusPaused)
        return JobReading::Held;
    if ((look.status & kJobStatusError) && ErrorPutToUser(look, followUp))
        return JobReading::Error;
    return JobReading::Waiting;
}

JobWait WaitOf(JobReading reading, const JobLook& look) {
    switch (reading) {
        case JobReading::Offline:
            return JobWait::Offline;
        case JobReading::Held:
            return JobWait::Held;
        case JobReading::Error:
            return JobWait::Error;
        case JobReading::Waiting:
            // Only a Waiting reading looks at the printing bit. LeftQueue, Unknown, SpoolerDown
            // and Failed fall to None.
            return (look.status & kJobStatusPrinting) ? JobWait::Sending : JobWait::Queued;
        default:
            return JobWait::None;
    }
}

// A look without an answer changes nothing. printing follows the latest answered look, while
// reachedPrinter and printerError, once set, stay set.
JobProgress Follow(JobProgress progress, const JobLook& look) {
    if (!look.answered)
        return progress;
    progress.printing = look.status & kJobStatusPrinting;
    progress.reachedPrinter = progress.reachedPrinter || progress.printing;
    progress.printerError = progress.printerError || (look.status & kJobStatusUserIntervention);
    return progress;
}

}  // namespace orv
