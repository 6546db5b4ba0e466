/*
 * Declares the googletest printer that shows QString values in quotes.
 */
#pragma once

#include <QString>
#include <ostream>

void PrintTo(const QString& value, std::ostream* os);
