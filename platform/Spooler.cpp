#include "platform/Spooler.h"

#include "platform/CupsSpooler.h"

namespace orv {

namespace {
Spooler* g_spooler = nullptr;

// The program's channel watches jobs on a worker thread, so it may wait for their news.
struct NotifyingCupsSpooler : CupsSpooler {
    NotifyingCupsSpooler() { SetJobNotifications(true); }
};

}  // namespace

Spooler& GetSpooler() {
    if (g_spooler)
        return *g_spooler;
    // Never destroyed: a worker still waiting on a hung cupsd when the program ends must not
    // find its spooler gone.
    static NotifyingCupsSpooler* cups = new NotifyingCupsSpooler;
    return *cups;
}

bool SpoolerReplaced() {
    return g_spooler != nullptr;
}

void SetSpooler(Spooler* spooler) {
    g_spooler = spooler;
}

}  // namespace orv
