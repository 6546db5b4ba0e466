/*
 * Gives each Outcome its message-box style and text. NewsText looks up the text, puts the job's
 * subject and size in place of its markers, and sends FileError to FileErrorText. That function
 * picks an English text from the errno value, plus one Spanish text for a path that is not a
 * regular file. Entry, a linear search of kOutcomes, serves both NewsText and NewsStyle.
 */
#include "core/Outcome.h"

#include <cerrno>

#include "platform/RegularFile.h"

namespace orv {
namespace {

struct OutcomeEntry {
    Outcome outcome;
    unsigned style;
    const char* text;  // UTF-8; %1 is the subject where the text quotes one
};

// Every text the channel shows, in one place.
constexpr OutcomeEntry kOutcomes[] = {
    {Outcome::Downloaded, kMbIconInformation,
     "El archivo seleccionado se ha descargado correctamente"},
    {Outcome::DeleteSent, kMbIconInformation,
     "Su solicitud de borrar %1 se ha enviado a la impresora"},
    {Outcome::OpenFailed, kMbIconError,
     "No se ha podido abrir la impresora seleccionada. Vuelva a instalar el driver "
     "seleccionado."},
    {Outcome::SpoolerFailed, kMbIconWarning, "¡No funciona el spooler!"},
    {Outcome::WriteFailed, kMbIconError, "No se pudo escribir a la impresora!"},
    {Outcome::JobFailed, kMbIconWarning, "Error. No se pudo descargar el archivo."},
    {Outcome::PrinterError, kMbIconError,
     "La impresora ha informado de un error mientras recibía el archivo. Puede que no lo haya "
     "guardado completo: compruébelo en la impresora y vuelva a descargarlo."},
    {Outcome::SeenThrough, kMbIconWarning,
     "La impresora ya estaba recibiendo %1 cuando se canceló la descarga, y se ha dejado "
     "terminar para que no quede un perfil incompleto: el archivo está guardado en la "
     "impresora, pero no se ha enviado la orden de registrarlo."},
    {Outcome::Undone, kMbIconWarning,
     "Se ha cancelado la descarga cuando ya se estaba enviando %1 a la impresora. Para que no "
     "quede un perfil incompleto con ese nombre, se ha enviado a la impresora la orden de "
     "borrarlo; un perfil anterior con el mismo nombre también se borra."},
    {Outcome::UndoFailed, kMbIconWarning,
     "Se ha cancelado la descarga cuando ya se estaba enviando %1 a la impresora, y no se ha "
     "podido enviar la orden de borrarlo: puede quedar en la impresora un perfil incompleto "
     "con ese nombre. Elimínelo con la acción Eliminar."},
    {Outcome::FileChanged, kMbIconWarning,
     "El archivo %1 ha cambiado mientras se enviaba. No se ha enviado nada a la impresora; "
     "vuelva a descargarlo cuando no se esté modificando."},
    {Outcome::FileError, kMbIconWarning, nullptr},  // FileErrorText
    {Outcome::Unknown, kMbIconWarning,
     "No se ha podido saber si la impresora ha recibido el archivo: el spooler ya no tiene "
     "noticia del trabajo. No se ha enviado la orden de registrarlo; compruebe en la impresora "
     "qué perfil tiene guardado y vuelva a descargarlo si hace falta."},
    {Outcome::LeftSending, kMbIconWarning,
     "La impresora todavía estaba recibiendo %1 cuando se canceló la descarga. Se deja "
     "terminar para que no quede un perfil incompleto, pero no se enviará la orden de "
     "registrarlo; compruebe después en la impresora que el archivo está completo."},
    {Outcome::NotStored, kMbIconError,
     "La impresora no tiene guardado %1. Ha recibido los trabajos completos, pero al "
     "preguntarle después no tiene ningún archivo con ese nombre: puede que su disco esté lleno "
     "o que haya rechazado el archivo. Compruebe la impresora y vuelva a descargarlo."},
    {Outcome::Differs, kMbIconError,
     "La impresora guarda %1 con otro contenido o tamaño (%2 bytes): no es el archivo que se ha "
     "enviado. Puede que su disco esté lleno y lo haya guardado incompleto. Compruebe la "
     "impresora, elimine el archivo y vuelva a descargarlo."},
    {Outcome::NotDeleted, kMbIconError,
     "La impresora todavía guarda %1 (%2 bytes) después de recibir la orden de borrarlo. "
     "Compruebe la impresora y vuelva a eliminarlo."},
    {Outcome::NotCancelled, kMbIconWarning,
     "No se ha podido cancelar el trabajo %1 porque el spooler no responde. Cancélelo en la "
     "cola de impresión cuando vuelva a responder."},
    {Outcome::Held, kMbIconWarning,
     "El trabajo está retenido en la cola de impresión (%1) y no llega a la impresora. "
     "Libérelo en la cola o cancele la descarga."},
    {Outcome::Offline, kMbIconWarning, "La impresora está fuera de línea"},
    {Outcome::RetryQuestion, kMbRetryCancel, "Se ha producido un error durante la descarga"},
};

// The search is linear over about twenty rows. An outcome missing from the table would silently
// take the first row's style and text.
const OutcomeEntry& Entry(Outcome outcome) {
    for (const OutcomeEntry& entry : kOutcomes) {
        if (entry.outcome == outcome)
            return entry;
    }
    return kOutcomes[0];  // unreachable: every outcome has its row
}

// Unlike FileErrorText's English formats, it is UTF-8 and read with fromUtf8.
const char kNotRegularFileText[] =
    "No se puede leer %1: no es un archivo normal, sino una carpeta, una tubería, un "
    "dispositivo o un enlace a uno de ellos.";

}  // namespace

// A text with "%2" gets both values in one arg call. For Differs, the subject "x.icc" with size
// 1024 gives "... guarda x.icc con otro contenido o tamaño (1024 bytes) ...". A text without "%1",
// such as Offline, is returned untouched.
QString NewsText(const JobNews& news) {
    if (news.outcome == Outcome::FileError)
        return FileErrorText(news.fileError, news.subject);
    const QString text = QString::fromUtf8(Entry(news.outcome).text);
    if (text.contains(QLatin1String("%2")))
        return text.arg(news.subject, QString::number(news.size));
    return text.contains(QLatin1String("%1")) ? text.arg(news.subject) : text;
}

// RetryQuestion's style is kMbRetryCancel alone, so that box has no icon bits.
unsigned NewsStyle(Outcome outcome) {
    return Entry(outcome).style;
}

// errorNumber is an errno value, or kErrorNotRegularFile for a path that opened as something other
// than a regular file. Any unlisted value gets the generic text.
QString FileErrorText(int errorNumber, const QString& path) {
    const char* format;
    switch (errorNumber) {
        case kErrorNotRegularFile:
            return QString::fromUtf8(kNotRegularFileText).arg(path);
        case ENOENT:
            format = "%1 was not found.";
            break;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            format = "Access to %1 was denied.";
            break;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            format = "All or part of the path %1 is not valid.";
            break;
        case EMFILE:
        case ENFILE:
            format = "There are too many open files.";
            break;
        case EBUSY:
        case ETXTBSY:
            format = "A sharing violation occurred while accessing %1.";
            break;
        case EIO:
            format = "A hardware I/O error was reported while accessing %1.";
            break;
        default:
            format = "An unexpected file error occurred while accessing %1.";
            break;
    }
    // fromLatin1 is enough because every English format here is plain ASCII.
    return QString::fromLatin1(format).arg(path);
}

}  // namespace orv
