#pragma once

#include <cstdint>

namespace orv {

// One look at a watched job: the spooler's answer to the fetch of its record.
struct JobLook {
    bool answered = false;     // the spooler gave the job's record
    std::uint32_t error = 0;   // the spooler's last error after the fetch
    std::uint32_t status = 0;  // the record's status bits, when answered
};

// What a look says about the job, in the order the checks are made.
enum class JobReading {
    LeftQueue,    // the job completed: the printer took all of it
    Unknown,      // the spooler knows nothing of the job any more: its fate is unknown
    SpoolerDown,  // the spooler did not answer about it
    Offline,      // its printer is off line or paused
    Failed,       // the spooler cancelled or aborted it
    Held,         // held in the queue (by someone else)
    Error,        // it reports an error the user is asked about (Retry or Cancel)
    Waiting,      // pending, held or being sent: keep watching
};

// The reading of one look. A transfer job in error is put to the user only when the
// spooler's last error is a real one: a fetch that succeeds leaves the last error as it was,
// and while the job is queued that is the insufficient-buffer error the size query left
// behind when the watch began. The registration job (a follow-up) is always put to the user.
JobReading ReadJob(const JobLook& look, bool followUp);

// What the looks so far say about the job's way to the printer.
struct JobProgress {
    bool printing = false;        // the spooler is handing it to the printer now
    bool reachedPrinter = false;  // it has been handed to the printer at some look
    bool printerError = false;    // the printer reported an error while it was sent the job
};
JobProgress Follow(JobProgress progress, const JobLook& look);

// What the job is waiting for, as the user's patience counts it: a change of kind starts the
// count again.
enum class JobWait { None, Queued, Offline, Held, Sending, Error };
JobWait WaitOf(JobReading reading, const JobLook& look);

}  // namespace orv
