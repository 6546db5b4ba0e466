#pragma once

#include <QLocale>
#include <QString>

#include "core/IccProfile.h"
#include "core/Location.h"

namespace orv {

// The checks made before a download or a delete, the same for the window and the command
// line: which printer, which files, which names. The window asks its questions (the Sí/No
// box, the store-as prompt) where the command line takes --force and --as.

extern const char kNoPrinterInstalled[];  // no printer chosen
extern const char kNoDriverFound[];       // no printer the settings file lists
extern const char kChooseFile[];          // Download without a file
extern const char kTypeName[];            // Delete without a name

// A file chosen to be sent, with what was read from it when it was chosen.
struct ChosenProfile {
    QString path;
    QString storeName;      // its own file name, until the store-as prompt or --as changes it
    IccProfileFacts facts;  // read once, when it was chosen
    // Not 0: it cannot be read (an errno, or kErrorNotRegularFile) and is not taken.
    int FileError() const;
    // A file that was read and is no profile goes only when the user says so.
    bool NeedsConfirmation() const { return facts.IsKnownInvalid(); }
};
// Reads the facts of the file at `path`, the description in `locale`'s language where the
// profile has one.
ChosenProfile ChooseProfile(const QString& path, const QLocale& locale);
// The same for a path kept as the file system's bytes (a name that is no UTF-8).
ChosenProfile ChooseProfileBytes(const QByteArray& path, const QLocale& locale);

// "El archivo NAME no es un perfil ICC válido.", and the window's question after it.
QString NotAProfileText(const QString& name);
QString NotAProfileQuestion(const QString& name);

// What stands against a name the printer would store.
enum class NameProblem { None, ForbiddenCharacter, Format };
NameProblem CheckStoreName(const QString& name);
// The same for a name kept as bytes (its length counts bytes).
NameProblem CheckStoreNameBytes(const QByteArray& name);
// The text and box style of a problem, naming `name` where the text does.
QString NameProblemText(NameProblem problem, const QString& name);
unsigned NameProblemStyle(NameProblem problem);

// Why a typed name cannot be deleted (empty, or a character the printer refuses); empty
// when it can.
QString DeleteNameRefusal(const QString& typed);

// The key of the lock (platform/NameLock) that a download or delete of `storeName` on `queue`
// at `location` holds for its whole run, in both front ends: it names the printer's file the
// jobs write. Flash and memory store the same file (%disk0%Profiles/NAME) and share a key.
std::string StoredNameLockKey(const QString& queue, Location location, const QByteArray& storeName);
// The window's box when another run of this user kept that lock: nothing was sent.
QString NameBusyText(const QString& name);

}  // namespace orv
