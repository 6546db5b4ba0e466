/*
 * Holds the process-wide application object and starts the program. RunApplication builds the Qt
 * application, sets its style, name, translations, resources and icon, runs an optional hook, then
 * calls InitInstance on theApp. InitInstance takes the single-instance lock, runs the main sheet
 * through the runner set by SetMainSheetRunner, and releases the lock when the sheet returns.
 */
#include "gui/CZQProfDlApp.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

#include "core/Settings.h"
#include "core/StoreName.h"
#include "ui/ModalHost.h"
#include "ui/Resources.h"
#include "ui/Translations.h"

namespace orv {

CZQProfDlApp theApp;

namespace {
// While this stays null, InitInstance passes straight from taking the lock to releasing it.
MainSheetRunner g_sheetRunner = nullptr;
}  // namespace

void SetMainSheetRunner(MainSheetRunner runner) {
    g_sheetRunner = runner;
}

bool CZQProfDlApp::InitInstance() {
    InstanceLock::Result lock = m_lock.Create(kInstanceMutexName);
    if (lock == InstanceLock::kAlreadyExists) {
        ModalHost::MessageBox(nullptr, QStringLiteral("La aplicación ya se está ejecutando..."),
                              kMbIconWarning);
        // A second copy only warns and releases its own handle; the copy already running keeps the
        // marker.
        m_lock.Close();
        return false;
    }
    // Without the marker a second copy could run unnoticed: the program does not start.
    if (lock == InstanceLock::kFailed) {
        ModalHost::MessageBox(nullptr, QString::fromUtf8(kNoInstanceGuardText), kMbIconError);
        return false;
    }
    m_strAppName = QStringLiteral("Orvanta");
    if (g_sheetRunner) {
        g_sheetRunner();
    }
    // The lock is held for exactly as long as the runner's sheet runs.
    m_lock.Close();
    return false;
}

void CZQProfDlApp::ResetState() {
    m_strFileName.clear();
    m_strAppName.clear();
    m_strPrinter.clear();
    m_arrPrinters.clear();
}

bool CZQProfDlApp::IsValidStoreName(QString name) {
    return PassesStoreNameRule(name);
}

bool CZQProfDlApp::GetStoreNameExtension(QString& ext, QString name) {
    return StoreNameExtension(name, ext);
}

int RunApplication(int argc, char** argv, void (*beforeStart)()) {
    QApplication qapp(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    InstallSpanishTranslations();
    EnsureResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/orvanta-64.png")));
    if (beforeStart) {
        beforeStart();
    }
    // Its result is not used: the exit code is 0 whichever way start-up ends.
    theApp.InitInstance();
    return 0;
}

}  // namespace orv

namespace orv {

void CZQProfDlApp::OnHelp() {
    ShowHelp();
}

}  // namespace orv
