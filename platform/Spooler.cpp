#include "platform/Spooler.h"

#include "platform/CupsSpooler.h"

namespace orv {

namespace {
Spooler* g_spooler = nullptr;
}  // namespace

Spooler& GetSpooler() {
    if (g_spooler)
        return *g_spooler;
    static CupsSpooler cups;
    return cups;
}

void SetSpooler(Spooler* spooler) {
    g_spooler = spooler;
}

}  // namespace orv
