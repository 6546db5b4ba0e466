#pragma once

#include <QString>

#include "core/MessageStyle.h"

namespace orv {

// What the print job channel tells its user, as a value: what happened to a job, news while
// it is watched, or the question put when it reports an error. Each becomes one Spanish text
// and one message-box style through the table in Outcome.cpp; a front end decides from the
// value, never from a text or an icon.
enum class Outcome {
    // Final outcomes: the job is over.
    Downloaded,     // both jobs left the queue whole
    DeleteSent,     // the delete job was handed to the spooler
    OpenFailed,     // the printer could not be opened
    SpoolerFailed,  // the spooler did not take the job, or stopped answering about it
    WriteFailed,    // the job's bytes could not all be written: thrown away
    JobFailed,      // the spooler cancelled or aborted the job
    PrinterError,   // the job left the queue, but the printer reported an error meanwhile
    SeenThrough,    // given up while the printer took it: let finish, not registered
    Undone,         // given up after its send stopped part way: the delete job followed
    UndoFailed,     // as Undone, but the delete job could not be sent
    FileChanged,    // the body file changed while it was read: nothing sent
    FileError,      // the body file could not be opened or read (`fileError` holds errno)
    Unknown,        // the spooler forgot the job: whether the printer got it is unknown
    LeftSending,    // given up while the printer took it, and left to finish: not registered
    // Asked afterwards (a verified download or delete), the printer said otherwise.
    NotStored,   // both jobs left the queue, but the printer does not hold the file
    Differs,     // the printer holds the file with another size or other bytes (`size`)
    NotDeleted,  // the delete job left the queue, but the printer still holds the file
    // News while a job is watched; the job goes on.
    Offline,
    Held,          // held in the queue by someone else (`subject`: the spooler's reasons)
    NotCancelled,  // a job given up could not be cancelled: the spooler did not answer
    // The question put when a watched job reports an error: Retry or Cancel.
    RetryQuestion,
};

struct JobNews {
    Outcome outcome;
    QString subject = {};  // the file or stored name the text quotes, where it quotes one
    int fileError = 0;     // FileError: the errno (or kErrorNotRegularFile)
    long long size = -1;   // Differs, NotDeleted: the size of the file the printer holds
};

// The Spanish text and the message-box style of each outcome.
QString NewsText(const JobNews& news);
unsigned NewsStyle(Outcome outcome);
inline QString OutcomeText(Outcome outcome, const QString& subject = QString()) {
    return NewsText({outcome, subject, 0});
}

constexpr bool IsSuccess(Outcome outcome) {
    return outcome == Outcome::Downloaded || outcome == Outcome::DeleteSent;
}
constexpr bool IsFinal(Outcome outcome) {
    return outcome != Outcome::Offline && outcome != Outcome::Held &&
           outcome != Outcome::NotCancelled && outcome != Outcome::RetryQuestion;
}

// The file-error text for a file that cannot be opened or read, as the framework words it
// ("%1 was not found.", ...), with the path in place of %1. A path that names no regular
// file (kErrorNotRegularFile) gets its own Spanish text.
QString FileErrorText(int errorNumber, const QString& path);

}  // namespace orv
