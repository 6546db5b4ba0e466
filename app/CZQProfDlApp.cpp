/*
 * Holds the single application object and the startup path. RunApplication sets up Qt with the
 * Fusion style, the program name, Spanish translations, resources and the window icon. It then
 * calls the optional hook and InitInstance. InitInstance takes a named single-instance lock and
 * stops with a warning when another copy holds it. Otherwise it sets the program name and runs the
 * registered sheet runner, which builds the main sheet.
 */
#include "app/CZQProfDlApp.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

#include "app/Settings.h"
#include "ui/ModalHost.h"
#include "ui/Resources.h"
#include "ui/Translations.h"

namespace orv {

CZQProfDlApp theApp;

namespace {
// Stays null until SetMainSheetRunner is called; InitInstance then skips the sheet and only takes
// and releases the lock.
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
    // Any other failure to take the marker lets the program run without the guard.
    m_strAppName = QStringLiteral("Orvanta");
    if (g_sheetRunner) {
        g_sheetRunner();
    }
    // The lock is released only after the runner returns, so it is held for the whole time the
    // sheet is open.
    m_lock.Close();
    return false;
}

void CZQProfDlApp::ResetState() {
    m_strFileName.clear();
    m_strAppName.clear();
    m_strPrinter.clear();
    m_arrPrinters.clear();
}

// Sizes are counted in UTF-8 bytes. For "dir/PROFILE.ICC" the file part is 11 bytes and the
// extension is 3, and 11 is not 3 + 1, so the name is accepted. For ".icc" the sizes are 4 and 3,
// so a name with nothing before its dot is rejected. Without a dot the whole string counts as the
// extension.
bool CZQProfDlApp::IsValidStoreName(QString name) {
    const QByteArray bytes = name.toUtf8();
    qsizetype slash = bytes.lastIndexOf('/');
    QByteArray filePart = slash >= 0 ? bytes.mid(slash + 1) : bytes;
    qsizetype dot = bytes.lastIndexOf('.');
    QByteArray ext = dot >= 0 ? bytes.mid(dot + 1) : bytes;
    return filePart.size() <= 40 && ext.size() <= 3 && filePart.size() != ext.size() + 1;
}

// The extension keeps its dot, so "x.icc" gives ".icc". When there is no dot, ext is left
// untouched.
bool CZQProfDlApp::GetStoreNameExtension(QString& ext, QString name) const {
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return false;
    }
    ext = name.mid(dot);
    return true;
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
    // The sheet runs modally inside InitInstance, so this returns only when it closes; its result
    // is not used, and 0 is returned.
    theApp.InitInstance();
    return 0;
}

}  // namespace orv

namespace orv {

void CZQProfDlApp::OnHelp() {
    ShowHelp();
}

}  // namespace orv
