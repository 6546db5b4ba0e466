// What the channel tells, as values, and the one place that pins their exact words and box
// styles (every other test takes the texts from the table); how a look at a job is read.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "core/JobWatch.h"
#include "core/Outcome.h"
#include "platform/RegularFile.h"
#include "platform/Spooler.h"

namespace orv {
namespace {

struct TextCase {
    const char* name;
    Outcome outcome;
    const char* subject;
    unsigned style;
    const char* text;
};
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class OutcomeTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(OutcomeTextTest, ExactWordsAndStyle) {
    const TextCase& c = GetParam();
    EXPECT_EQ(NewsText({c.outcome, QString::fromUtf8(c.subject)}), QString::fromUtf8(c.text));
    EXPECT_EQ(NewsStyle(c.outcome), c.style);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutcomeTextTest,
    ::testing::Values(
        TextCase{"downloaded", Outcome::Downloaded, "", kMbIconInformation,
                 "El archivo seleccionado se ha descargado correctamente"},
        TextCase{"delete_sent", Outcome::DeleteSent, " s(RGB.icc ", kMbIconInformation,
                 "Su solicitud de borrar  s(RGB.icc  se ha enviado a la impresora"},
        TextCase{"open_failed", Outcome::OpenFailed, "", kMbIconError,
                 "No se ha podido abrir la impresora seleccionada. Vuelva a instalar el driver "
                 "seleccionado."},
        TextCase{"spooler_failed", Outcome::SpoolerFailed, "", kMbIconWarning,
                 "¡No funciona el spooler!"},
        TextCase{"write_failed", Outcome::WriteFailed, "", kMbIconError,
                 "No se pudo escribir a la impresora!"},
        TextCase{"job_failed", Outcome::JobFailed, "", kMbIconWarning,
                 "Error. No se pudo descargar el archivo."},
        TextCase{"printer_error", Outcome::PrinterError, "", kMbIconError,
                 "La impresora ha informado de un error mientras recibía el archivo. Puede que "
                 "no lo haya guardado completo: compruébelo en la impresora y vuelva a "
                 "descargarlo."},
        TextCase{"seen_through", Outcome::SeenThrough, "a.icc", kMbIconWarning,
                 "La impresora ya estaba recibiendo a.icc cuando se canceló la descarga, y se ha "
                 "dejado terminar para que no quede un perfil incompleto: el archivo está "
                 "guardado en la impresora, pero no se ha enviado la orden de registrarlo."},
        TextCase{"undone", Outcome::Undone, "a.icc", kMbIconWarning,
                 "Se ha cancelado la descarga cuando ya se estaba enviando a.icc a la impresora. "
                 "Para que no quede un perfil incompleto con ese nombre, se ha enviado a la "
                 "impresora la orden de borrarlo; un perfil anterior con el mismo nombre también "
                 "se borra."},
        TextCase{"undo_failed", Outcome::UndoFailed, "a.icc", kMbIconWarning,
                 "Se ha cancelado la descarga cuando ya se estaba enviando a.icc a la "
                 "impresora, y no se ha podido enviar la orden de borrarlo: puede quedar en la "
                 "impresora un perfil incompleto con ese nombre. Elimínelo con la acción "
                 "Eliminar."},
        TextCase{"file_changed", Outcome::FileChanged, "/p/a.icc", kMbIconWarning,
                 "El archivo /p/a.icc ha cambiado mientras se enviaba. No se ha enviado nada a "
                 "la impresora; vuelva a descargarlo cuando no se esté modificando."},
        TextCase{"offline", Outcome::Offline, "", kMbIconWarning,
                 "La impresora está fuera de línea"},
        TextCase{"retry_question", Outcome::RetryQuestion, "", kMbRetryCancel,
                 "Se ha producido un error durante la descarga"},
        TextCase{"unknown", Outcome::Unknown, "", kMbIconWarning,
                 "No se ha podido saber si la impresora ha recibido el archivo: el spooler ya no "
                 "tiene noticia del trabajo. No se ha enviado la orden de registrarlo; "
                 "compruebe en la impresora qué perfil tiene guardado y vuelva a descargarlo si "
                 "hace falta."},
        TextCase{"left_sending", Outcome::LeftSending, "a.icc", kMbIconWarning,
                 "La impresora todavía estaba recibiendo a.icc cuando se canceló la descarga. "
                 "Se deja terminar para que no quede un perfil incompleto, pero no se enviará "
                 "la orden de registrarlo; compruebe después en la impresora que el archivo "
                 "está completo."},
        TextCase{"held", Outcome::Held, "job-hold-until-specified", kMbIconWarning,
                 "El trabajo está retenido en la cola de impresión (job-hold-until-specified) y "
                 "no llega a la impresora. Libérelo en la cola o cancele la descarga."},
        TextCase{"not_cancelled", Outcome::NotCancelled, "12", kMbIconWarning,
                 "No se ha podido cancelar el trabajo 12 porque el spooler no responde. "
                 "Cancélelo en la cola de impresión cuando vuelva a responder."}),
    [](const auto& info) { return std::string(info.param.name); });

// What the printer said when it was asked afterwards: the name and the size it holds; a name
// that holds %2 is quoted as it is.
TEST(Outcome, WhatThePrinterHoldsIsNamed) {
    EXPECT_EQ(NewsText({Outcome::NotStored, "a.icc"}),
              "La impresora no tiene guardado a.icc. Ha recibido los trabajos completos, pero al "
              "preguntarle después no tiene ningún archivo con ese nombre: puede que su disco "
              "esté lleno o que haya rechazado el archivo. Compruebe la impresora y vuelva a "
              "descargarlo.");
    EXPECT_EQ(NewsText({Outcome::Differs, "a%2.icc", 0, 1000}),
              "La impresora guarda a%2.icc con otro contenido o tamaño (1000 bytes): no es el "
              "archivo que se ha enviado. Puede que su disco esté lleno y lo haya guardado "
              "incompleto. Compruebe la impresora, elimine el archivo y vuelva a descargarlo.");
    EXPECT_EQ(NewsText({Outcome::NotDeleted, "a.icc", 0, 3}),
              "La impresora todavía guarda a.icc (3 bytes) después de recibir la orden de "
              "borrarlo. Compruebe la impresora y vuelva a eliminarlo.");
    for (Outcome o : {Outcome::NotStored, Outcome::Differs, Outcome::NotDeleted}) {
        EXPECT_EQ(NewsStyle(o), unsigned(kMbIconError));
        EXPECT_FALSE(IsSuccess(o));
        EXPECT_TRUE(IsFinal(o));
    }
}

TEST(Outcome, FileErrorsInTheFrameworksWords) {
    EXPECT_EQ(NewsText({Outcome::FileError, "/p/a.icc", ENOENT}), "/p/a.icc was not found.");
    EXPECT_EQ(NewsText({Outcome::FileError, "/p/a.icc", EACCES}), "Access to /p/a.icc was denied.");
    EXPECT_EQ(NewsText({Outcome::FileError, "/p/f", kErrorNotRegularFile}),
              QString::fromUtf8("No se puede leer /p/f: no es un archivo normal, sino una "
                                "carpeta, una tubería, un dispositivo o un enlace a uno de "
                                "ellos."));
    EXPECT_EQ(NewsStyle(Outcome::FileError), unsigned{kMbIconWarning});
}

TEST(Outcome, OnlyDownloadedAndDeleteSentAreSuccessAndOnlyNewsIsNotFinal) {
    for (Outcome o : {Outcome::Downloaded, Outcome::DeleteSent})
        EXPECT_TRUE(IsSuccess(o) && IsFinal(o));
    for (Outcome o : {Outcome::SeenThrough, Outcome::Undone, Outcome::PrinterError,
                      Outcome::JobFailed, Outcome::SpoolerFailed})
        EXPECT_TRUE(!IsSuccess(o) && IsFinal(o));
    EXPECT_FALSE(IsFinal(Outcome::Offline));
    EXPECT_FALSE(IsFinal(Outcome::RetryQuestion));
}

struct LookCase {
    const char* name;
    JobLook look;
    bool followUp;
    JobReading reading;
};
void PrintTo(const LookCase& c, std::ostream* os) {
    *os << c.name;
}

class JobReadingTest : public ::testing::TestWithParam<LookCase> {};

TEST_P(JobReadingTest, ReadsTheLook) {
    const LookCase& c = GetParam();
    EXPECT_EQ(ReadJob(c.look, c.followUp), c.reading);
}

constexpr std::uint32_t kBuffer = kErrorInsufficientBuffer;

INSTANTIATE_TEST_SUITE_P(
    Table, JobReadingTest,
    ::testing::Values(
        LookCase{"not_found", {false, kErrorInvalidParameter, 0}, false, JobReading::LeftQueue},
        LookCase{
            "spooler_down", {false, kErrorSpoolerUnavailable, 0}, false, JobReading::SpoolerDown},
        LookCase{"pending", {true, kBuffer, 0}, false, JobReading::Waiting},
        LookCase{"printing", {true, kBuffer, kJobStatusPrinting}, false, JobReading::Waiting},
        LookCase{"offline_first",
                 {true, kBuffer, kJobStatusOffline | kJobStatusDeleted | kJobStatusError},
                 false,
                 JobReading::Offline},
        LookCase{"deleted",
                 {true, kBuffer, kJobStatusDeleted | kJobStatusError},
                 false,
                 JobReading::Failed},
        // The transfer job's error is put to the user only after a real spooler error.
        LookCase{
            "error_after_size_query", {true, kBuffer, kJobStatusError}, false, JobReading::Waiting},
        LookCase{"error_after_success",
                 {true, kErrorSuccess, kJobStatusError},
                 false,
                 JobReading::Waiting},
        LookCase{"error_after_real_error",
                 {true, kErrorGenFailure, kJobStatusError},
                 false,
                 JobReading::Error},
        LookCase{"follow_up_error", {true, kBuffer, kJobStatusError}, true, JobReading::Error}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JobProgress, PrintingIsRememberedAndErrorsStick) {
    JobProgress p;
    p = Follow(p, {true, 0, kJobStatusPrinting | kJobStatusUserIntervention});
    EXPECT_TRUE(p.printing && p.reachedPrinter && p.printerError);
    p = Follow(p, {true, 0, 0});
    EXPECT_TRUE(!p.printing && p.reachedPrinter && p.printerError);
    p = Follow(p, {false, kErrorInvalidParameter, kJobStatusPrinting});  // no record: no news
    EXPECT_FALSE(p.printing);
}

}  // namespace
}  // namespace orv
