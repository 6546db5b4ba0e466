#include "core/JobWatch.h"

#include "platform/Spooler.h"

namespace orv {
namespace {

bool ErrorPutToUser(const JobLook& look, bool followUp) {
    return followUp || (look.error != kErrorSuccess && look.error != kErrorInsufficientBuffer);
}

}  // namespace

JobReading ReadJob(const JobLook& look, bool followUp) {
    if (!look.answered) {
        return look.error == kErrorInvalidParameter ? JobReading::LeftQueue
                                                    : JobReading::SpoolerDown;
    }
    if (look.status & kJobStatusOffline)
        return JobReading::Offline;
    if (look.status & kJobStatusDeleted)
        return JobReading::Failed;
    if ((look.status & kJobStatusError) && ErrorPutToUser(look, followUp))
        return JobReading::Error;
    return JobReading::Waiting;
}

JobProgress Follow(JobProgress progress, const JobLook& look) {
    if (!look.answered)
        return progress;
    progress.printing = look.status & kJobStatusPrinting;
    progress.reachedPrinter = progress.reachedPrinter || progress.printing;
    progress.printerError = progress.printerError || (look.status & kJobStatusUserIntervention);
    return progress;
}

}  // namespace orv
