#pragma once

namespace orv::test {

// When the environment names a log file (ORVANTA_MODAL_LOG), modal windows are answered
// without being shown (OK, Cancel for Retry/Cancel boxes and file dialogs, unless a script
// queued another answer) and one line per window is appended to the file:
// "style|owner|text". The end-to-end tests of the test build read it.
void InstallModalLogFromEnvironment();

// Appends a line to that log.
void AppendToModalLog(const char* line);

}  // namespace orv::test
