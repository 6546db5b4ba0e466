#pragma once

#include <QString>

namespace orv {

// The text of an entry of the program's string table (empty when there is none).
QString LoadString(unsigned id);

}  // namespace orv
