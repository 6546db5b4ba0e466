#pragma once

#include <QString>
#include <vector>

#include "core/PrinterCatalogue.h"
#include "platform/InstanceLock.h"

namespace orv {

// The application object: the state the profile page, its jobs and the store-as prompt
// share for the life of the process.
class CZQProfDlApp {
public:
    CZQProfDlApp() = default;
    virtual ~CZQProfDlApp() = default;

    // Start-up: the single-instance guard, then the main sheet, run modally. Always false,
    // so the process ends when it returns.
    virtual bool InitInstance();
    // The framework's help command: opens the help file at its first page.
    void OnHelp();

    // The printer's file system takes names of at most 40 bytes with an extension of at most
    // three ("36.3"). Paths use '/' as the separator.
    static bool IsValidStoreName(QString name);
    // The extension of the store-as name, from its last dot, dot included; false when the
    // name has no dot. Callers pass a copy of m_strFileName.
    static bool GetStoreNameExtension(QString& ext, QString name);

    void ResetState();  // back to the start-up values (tests)

    QString m_strFileName;  // the store-as name last accepted in the prompt
    QString m_strAppName;
    QString m_strPrinter;  // the printer chosen last; preselected when the page is shown again
    std::vector<CatalogueEntry> m_arrPrinters;  // the catalogue the page lists, with letters

private:
    InstanceLock m_lock;
};

extern CZQProfDlApp theApp;

// The single-instance marker's name: a fixed GUID in doubled braces.
inline constexpr const char* kInstanceMutexName = "{{6E2B9C47-3D18-4F0A-A5E3-91C7D4B08F62}}";

// Shown, and the program ends, when no folder of the user's own can hold the marker.
inline constexpr const char* kNoInstanceGuardText =
    "No se ha podido comprobar si la aplicación ya se está ejecutando: no hay ninguna carpeta "
    "propia del usuario donde crear su marca (por ejemplo, el disco está lleno o es de solo "
    "lectura). La aplicación se cerrará.";

// Builds and runs the main sheet; replaced by tests that need no window.
using MainSheetRunner = void (*)();
void SetMainSheetRunner(MainSheetRunner runner);

// Creates the Qt application and runs start-up. Returns the process exit code. beforeStart,
// when given, runs once the Qt application exists (a test build installs its hooks there).
int RunApplication(int argc, char** argv, void (*beforeStart)() = nullptr);

}  // namespace orv
