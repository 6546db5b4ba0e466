#include "gui/CZQProfDlApp.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Settings.h"
#include "core/StoreName.h"
#include "ui/ModalHost.h"
#include "ui/Resources.h"
#include "ui/Translations.h"

namespace orv {

CZQProfDlApp theApp;

namespace {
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

namespace {

constexpr const char* kUsage =
    "Usage: orvanta [--help] [--version] [Qt options such as -platform NAME]\n"
    "Stores ICC colour profiles on PostScript printers through CUPS: the window program\n"
    "(in Spanish). Settings: orvanta.ini beside the program, else /etc/orvanta/orvanta.ini.\n"
    "For many printers at once, see orvanta-cli(1); the manual page is orvanta(1).\n"
    "\n"
    "  -h, --help     print this text and exit\n"
    "  -v, --version  print the program's version and exit\n";

bool HasDisplay(int argc, char** argv) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            return true;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return true;
        }
    }
    return false;
}

// -1: go on and open the window; otherwise the exit status.
int AnswerWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            std::fputs("orvanta " ORVANTA_VERSION "\n", stdout);
            return 0;
        }
    }
    if (!HasDisplay(argc, argv)) {
        std::fputs(
            "orvanta: there is no display (DISPLAY and WAYLAND_DISPLAY are not set), so "
            "the window cannot open.\nRun it from a desktop session, or use orvanta-cli "
            "on a machine without one.\n",
            stderr);
        return 2;
    }
    return -1;
}

}  // namespace

int RunApplication(int argc, char** argv, void (*beforeStart)()) {
    if (const int status = AnswerWithoutWindow(argc, argv); status >= 0) {
        return status;
    }
    QApplication qapp(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    InstallSpanishTranslations();
    EnsureResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/orvanta-64.png")));
    if (beforeStart) {
        beforeStart();
    }
    theApp.InitInstance();
    return 0;
}

}  // namespace orv

namespace orv {

void CZQProfDlApp::OnHelp() {
    ShowHelp();
}

}  // namespace orv
