#pragma once

#include <chrono>
#include <functional>

namespace orv::test {

// Runs the event loop until condition() holds or the deadline passes; says whether it held.
// GUI tests wait with this, never with timers that re-arm themselves.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Presses "Cancelar" in the progress window that is up, as the user would; false when none
// is up.
bool PressCancelar();
// Runs `call` on the user-interface thread and waits for it: hooks that run on the channel's
// worker look at the windows through this.
void OnWindowThread(const std::function<void()>& call);

}  // namespace orv::test
