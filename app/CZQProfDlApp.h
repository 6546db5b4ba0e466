#pragma once

#include <QString>
#include <QStringList>

namespace orv {

// Starts the program: the single-instance guard, then the main sheet. Returns the exit code.
int RunApplication(int argc, char** argv);

}  // namespace orv
