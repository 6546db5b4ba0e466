#pragma once

#include <QByteArray>
#include <QString>

namespace orv {

// The names a profile may take on the printer's file system, apart from any window: the
// store-as prompt, the profile page and the command line apply the same rules and words.

// At most 40 bytes after the last '/', an extension (the text after the last dot, or the
// whole text without one) of at most three, and not a dot with the extension alone ("36.3").
bool PassesStoreNameRule(const QString& name);
// The same for a name as the file system's bytes, which need not be UTF-8.
bool PassesStoreNameRule(const QByteArray& name);

// The nine characters a stored name cannot hold: \ / : * ? " < > |
bool HasForbiddenNameCharacter(const QString& name);

// The extension of `name` from its last dot, dot included; false when it has no dot.
bool StoreNameExtension(const QString& name, QString& ext);

// What the prompt makes of a typed name when `proposedExt` was the proposed name's
// extension: a typed name without that exact extension gets it appended.
QString AmendStoreName(const QString& typed, const QString& proposedExt);

extern const char kForbiddenCharactersMessage[];
// The 36.3 text of the prompt, naming `name`.
QString StoreNameFormatMessage(const QString& name);

}  // namespace orv
