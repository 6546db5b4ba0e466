// Renders the program's windows to PNG files, offscreen, for a look by eye:
//   QT_QPA_PLATFORM=offscreen orvanta-screenshots OUTDIR
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>
#include <QToolTip>

#include <QFile>
#include <QTabWidget>
#include "gui/CFileNameDlg.h"
#include "gui/CORVPS.h"
#include "gui/CORVPropSheet.h"
#include "gui/CProgressDlg.h"
#include "gui/CZQProfDlApp.h"
#include "platform/ModulePath.h"
#include "support/FakeSpooler.h"
#include "ui/CPropertyPage.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

using namespace orv;

namespace {

// Output directory for every PNG. main sets it before anything calls Save, and it falls back to
// the current directory.
QString g_out;

// Grabs the widget as it is drawn now and writes it to g_out as NAME.png, so the widget must
// already be built and laid out.
void Save(QWidget* w, const QString& name) {
    w->grab().save(QDir(g_out).filePath(name + ".png"));
}

// Must be called before the call that opens the box. That call blocks in the box's own loop, so
// the 50 ms timer fires inside that loop, saves each visible message box and rejects it, which
// lets the blocking call return.
void ShotOfNextMessageBox(const QString& name) {
    QTimer::singleShot(50, [name]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                Save(box, name);
                box->reject();
            }
        }
    });
}

// The file list with a real profile and a picture renamed .icc: the tooltip of the profile
// over the sheet, then the warning that Download raises for the picture (answered No).
void SaveProfileToolTipAndWarning(CORVPropSheet& sheet, const QString& dir) {
    CORVPS& page = sheet.m_pageProfile;
    const QString profile = dir + "/sRGB.icc";
    const QString picture = dir + "/foto.icc";
    // QFile::copy does not overwrite an existing file, so files left by an earlier run are removed
    // first.
    QFile::remove(profile);
    QFile::remove(picture);
    QFile::copy("/usr/share/color/icc/sRGB.icc", profile);
    // A PNG from the resources stored under an .icc name: its contents are not a profile although
    // its name says so.
    QFile::copy(":/images/orvanta-64.png", picture);
    ModalHost::SetNextFiles(QStringList{profile});
    qobject_cast<QAbstractButton*>(page.GetDlgItem(CORVPS::kBrowse))->click();
    auto* list = qobject_cast<QComboBox*>(page.GetDlgItem(CORVPS::kFileList));
    // A synthetic tooltip event at the list's centre, as a mouse hover would send, makes the
    // tooltip show without a pointer.
    const QPoint inside = list->rect().center();
    QHelpEvent help(QEvent::ToolTip, inside, list->mapToGlobal(inside));
    QApplication::sendEvent(list, &help);
    // The tooltip is its own top-level window and sheet.grab() leaves it out. Each visible tip
    // label is therefore painted onto the sheet's picture at its offset from the sheet's top-left
    // corner, both in global coordinates.
    QPixmap shot = sheet.grab();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QTipLabel") && w->isVisible()) {
            QPainter painter(&shot);
            painter.drawPixmap(w->pos() - sheet.mapToGlobal(QPoint(0, 0)), w->grab());
        }
    }
    shot.save(QDir(g_out).filePath("sheet-tooltip.png"));
    // Hidden so the tip does not stay up over the later shots.
    QToolTip::hideText();

    ModalHost::SetNextFiles(QStringList{picture});
    qobject_cast<QAbstractButton*>(page.GetDlgItem(CORVPS::kBrowse))->click();
    // Armed before the Run click, because the warning opens in a modal loop that would otherwise
    // block here.
    ShotOfNextMessageBox("box-not-a-profile");
    qobject_cast<QAbstractButton*>(page.GetDlgItem(CORVPS::kRunButton))->click();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Fusion is set explicitly so the pictures look the same whatever style the desktop would
    // pick.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(g_out);

    // A plain shown window serves as parent of the message boxes and the name prompt, and as main
    // window until the sheet replaces it.
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    SetMainWindow(&owner);
    {
        // Created modeless, so it shows without a loop and can be grabbed at once. It is destroyed
        // at the end of this block.
        CProgressDlg dlg;
        dlg.Create(nullptr);
        dlg.SetStatus(QStringLiteral("Estado de la Descarga"));
        dlg.SetPos(9999);
        dlg.StepIt();
        Save(&dlg, QStringLiteral("progress"));
    }
    const struct {
        unsigned style;
        const char* name;
        const char* text;
    } boxes[] = {
        {kMbIconError, "box-error",
         "No se ha podido abrir la impresora seleccionada. Vuelva a instalar el driver "
         "seleccionado."},
        {kMbIconWarning, "box-warning", "La impresora está fuera de línea"},
        {kMbIconInformation, "box-information",
         "El archivo seleccionado se ha descargado correctamente"},
        {kMbRetryCancel, "box-retrycancel", "Se ha producido un error durante la descarga"},
    };
    // For each box, the shot is armed first and then the box opens; the timer closes it again, so
    // the loop moves on to the next box.
    for (const auto& b : boxes) {
        ShotOfNextMessageBox(QString::fromLatin1(b.name));
        ModalHost::MessageBox(&owner, QString::fromUtf8(b.text), b.style);
    }
    {
        CFileNameDlg prompt(&owner,
                            QStringLiteral("Perfil_de_color_para_papel_estucado_brillante.icc"));
        // The timer is owned by the prompt, so it is dropped if the prompt goes first. It runs
        // inside DoModal's loop, saves the prompt and ends it with kIdCancel.
        QTimer::singleShot(50, &prompt, [&prompt]() {
            Save(&prompt, QStringLiteral("store-as"));
            prompt.EndDialog(kIdCancel);
        });
        prompt.DoModal();
    }
    // The main sheet against a scripted spooler, with and without the maker's logo.
    FakeSpooler spooler;
    // The sheet's printers come from this scripted spooler rather than the system's.
    spooler.AddPrinter("Alpha_1000", "Alpha 1000 PS");
    spooler.AddPrinter("Alpha_2000", "Alpha 2000 PS");
    SetSpooler(&spooler);
    // Two passes: only the plain pass takes the download, tooltip, warning and delete shots, while
    // both take the About tab.
    for (bool velmora : {false, true}) {
        QString dir = QDir(g_out).filePath(velmora ? "velmora" : "plain");
        QDir().mkpath(dir);
        // Each pass writes its own ini into its directory, beside the module path set below.
        QFile ini(dir + "/orvanta.ini");
        ini.open(QIODevice::WriteOnly);
        ini.write(
            "[Printer]\nPrinterNum=2\nPrinter1=Alpha 1000\nPrinter2=Alpha 2000\n"
            "[LOCATION]\nPrinter1=D,F,M\nPrinter2=D\n[VersionInfo]\n"
            "VersionNo=Orvanta  v1.0.0\nCopyright=2024-2026\n");
        if (velmora) {
            ini.write("Company=VELMORA\n");
        }
        ini.close();
        SetModulePathForTesting((dir + "/orvanta").toStdString());
        // State is reset and the name set again before each sheet is built, so the second pass
        // does not start from what the first left behind.
        theApp.ResetState();
        theApp.m_strAppName = QStringLiteral("Orvanta");
        CORVPropSheet sheet;
        SetMainWindow(&sheet);
        // Runs inside the sheet's DoModal loop. After the shots, done(Rejected) ends that loop so
        // the pass can finish.
        QTimer::singleShot(50, &sheet, [&sheet, velmora, dir]() {
            const QString suffix = velmora ? "-velmora" : "";
            if (!velmora) {
                Save(&sheet, "sheet-download");
                SaveProfileToolTipAndWarning(sheet, dir);
                qobject_cast<QAbstractButton*>(
                    sheet.m_pageProfile.GetDlgItem(CORVPS::kActionDelete))
                    ->click();
                SetDlgItemText(&sheet.m_pageProfile, CORVPS::kNameField, "sRGB.icc");
                Save(&sheet, "sheet-delete");
            }
            // Tab 1 is taken as the About page; the download and delete shots are both of tab 0.
            sheet.Tabs()->setCurrentIndex(1);
            Save(&sheet, "sheet-about" + suffix);
            sheet.done(QDialog::Rejected);
        });
        sheet.DoModal();
        // The main window is cleared before the sheet is destroyed at the end of the pass.
        SetMainWindow(nullptr);
    }
    // The spooler is a local object, so it is unset before it goes out of scope.
    SetSpooler(nullptr);
    return 0;
}
