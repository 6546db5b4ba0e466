#pragma once

#include <string>

namespace orv::test {

// Waits, looking again and again up to a deadline, until the kernel's clock for file times
// has passed the change time of `path`: a change made after it gets a change time of its own
// (the kernel stamps times at its clock tick). False at the deadline.
bool WaitPastChangeTime(const std::string& path);

// Rewrites `path` in place with `bytes` (as many as it holds) and sets its access and
// modification times back to what they were, as `touch -d` would: only the change time
// tells. False when a step failed or the size or modification time differ afterwards.
bool RewriteKeepingTimes(const std::string& path, const std::string& bytes);

}  // namespace orv::test
