/*
 * Registers the compiled-in resources on the first call only.
 */
#include "ui/Resources.h"

#include <QtGlobal>

static void InitOrvantaResources() {
    Q_INIT_RESOURCE(resources);
}

namespace orv {

void EnsureResources() {
    // Static initialization guarantees the initializer runs just once.
    static const bool done = (InitOrvantaResources(), true);
    (void)done;
}

}  // namespace orv
