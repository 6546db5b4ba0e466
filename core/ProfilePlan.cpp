/*
 * Runs the checks shared by both front ends before a download or a delete. ChooseProfileBytes
 * reads a file's ICC facts once, in the locale's language and country, and names the file after
 * its last path component. CheckStoreName and its byte twin classify a store name, and
 * NameProblemText with NameProblemStyle turn that result into a box's text and icon.
 * StoredNameLockKey forms the per-file lock key. Every message is a Spanish UTF-8 literal read
 * through QString::fromUtf8, with %1 filled by arg.
 */
#include "core/ProfilePlan.h"

#include <QFile>
#include <QFileInfo>

#include "core/MessageStyle.h"
#include "core/StoreName.h"
#include "platform/RegularFile.h"

namespace orv {

const char kNoPrinterInstalled[] = "No se ha instalado ningún driver de impresora compatible.";
const char kNoDriverFound[] = "No se ha podido encontrar el driver de la impresora.";
const char kChooseFile[] = "Especifique un archivo a descargar";
const char kTypeName[] = "Sírvase especificar un nombre de archivo a eliminar.";

namespace {

const char kNotAProfile[] = "El archivo %1 no es un perfil ICC válido.";
const char kSendAnyway[] = " ¿Descargarlo de todos modos?";
const char kNameBusy[] =
    "Otra descarga o eliminación de %1 en esta impresora está en curso. Inténtelo de nuevo "
    "cuando termine.";

}  // namespace

// Only a non-regular file, or a failed read that left no header, is an error. Every other status
// yields 0, including a profile known to be invalid, and that case is left to NeedsConfirmation.
int ChosenProfile::FileError() const {
    if (facts.status == IccProfileFacts::kNotRegularFile)
        return kErrorNotRegularFile;
    // An open or read that failed; a file that was read keeps its header.
    if (facts.status == IccProfileFacts::kCannotRead && !facts.hasHeader)
        return facts.error;
    return 0;
}

ChosenProfile ChooseProfileBytes(const QByteArray& path, const QLocale& locale) {
    // A locale name such as "es_MX" gives "es" and "MX". A name without '_' leaves the country
    // empty, because QStringList::value returns an empty string past the end.
    const QStringList parts = locale.name().split(QLatin1Char('_'));
    // The store name is the bytes after the last '/'. With no slash, lastIndexOf gives -1 and +1
    // makes it 0, so the whole path is kept: "/tmp/a.icc" gives "a.icc", "a.icc" stays "a.icc".
    return {QFile::decodeName(path), QFile::decodeName(path.mid(path.lastIndexOf('/') + 1)),
            InspectIccProfile(path.toStdString(), parts.value(0).toStdString(),
                              parts.value(1).toStdString())};
}

ChosenProfile ChooseProfile(const QString& path, const QLocale& locale) {
    // The byte path does the reading. The caller's QString then replaces both names, so they are
    // not built from a decode of the encoded bytes.
    ChosenProfile chosen = ChooseProfileBytes(QFile::encodeName(path), locale);
    chosen.path = path;
    chosen.storeName = QFileInfo(path).fileName();
    return chosen;
}

QString NotAProfileText(const QString& name) {
    return QString::fromUtf8(kNotAProfile).arg(name);
}

QString NotAProfileQuestion(const QString& name) {
    return NotAProfileText(name) + QString::fromUtf8(kSendAnyway);
}

// A forbidden character is tested before the format, so it is the one reported, with the error
// icon rather than the warning. An empty name fails as Format.
NameProblem CheckStoreName(const QString& name) {
    if (HasForbiddenNameCharacter(name))
        return NameProblem::ForbiddenCharacter;
    if (name.isEmpty() || !PassesStoreNameRule(name))
        return NameProblem::Format;
    return NameProblem::None;
}

NameProblem CheckStoreNameBytes(const QByteArray& name) {
    // The forbidden characters are ASCII: one Latin-1 character a byte finds them.
    if (HasForbiddenNameCharacter(QString::fromLatin1(name)))
        return NameProblem::ForbiddenCharacter;
    // This overload applies the 36.3 rule to the bytes as given, so a multi-byte character counts
    // each of its bytes.
    if (name.isEmpty() || !PassesStoreNameRule(name))
        return NameProblem::Format;
    return NameProblem::None;
}

QString NameProblemText(NameProblem problem, const QString& name) {
    switch (problem) {
        case NameProblem::ForbiddenCharacter:
            return QString::fromUtf8(kForbiddenCharactersMessage);
        case NameProblem::Format:
            return StoreNameFormatMessage(name);
        case NameProblem::None:
            break;
    }
    return QString();
}

// Both Format and None map to the warning style. Only ForbiddenCharacter gets the error icon.
unsigned NameProblemStyle(NameProblem problem) {
    return problem == NameProblem::ForbiddenCharacter ? kMbIconError : kMbIconWarning;
}

std::string StoredNameLockKey(const QString& queue, Location location,
                              const QByteArray& storeName) {
    // A queue name holds no NUL byte, nor does the folder: the stored name, last, may hold
    // anything.
    const std::string folder = location == Location::Disk ? "Downloaded_Profiles" : "Profiles";
    // For queue "Q1", Disk and "x.icc" the key is "Q1\0Downloaded_Profiles\0x.icc". Flash and
    // Memory both take the non-Disk branch and so share "Profiles".
    return queue.toUtf8().toStdString() + '\0' + folder + '\0' + storeName.toStdString();
}

QString NameBusyText(const QString& name) {
    return QString::fromUtf8(kNameBusy).arg(name);
}

// Only emptiness and forbidden characters refuse a delete. The 36.3 format rule is not applied to
// a name being deleted.
QString DeleteNameRefusal(const QString& typed) {
    if (typed.isEmpty())
        return QString::fromUtf8(kTypeName);
    if (HasForbiddenNameCharacter(typed))
        return QString::fromUtf8(kForbiddenCharactersMessage);
    return QString();
}

}  // namespace orv
