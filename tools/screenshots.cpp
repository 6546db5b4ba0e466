// Renders the program's windows to PNG files, offscreen, for a look by eye:
//   QT_QPA_PLATFORM=offscreen orvanta-screenshots OUTDIR
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include "app/CZQProfDlApp.h"
#include "jobs/CProgressDlg.h"
#include "profiles/CFileNameDlg.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

using namespace orv;

namespace {

QString g_out;

void Save(QWidget* w, const QString& name) {
    w->grab().save(QDir(g_out).filePath(name + ".png"));
}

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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(g_out);

    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    SetMainWindow(&owner);
    {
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
    for (const auto& b : boxes) {
        ShotOfNextMessageBox(QString::fromLatin1(b.name));
        ModalHost::MessageBox(&owner, QString::fromUtf8(b.text), b.style);
    }
    {
        theApp.m_strFileName = QStringLiteral("Perfil_de_color_para_papel_estucado_brillante.icc");
        CFileNameDlg prompt(&owner);
        QTimer::singleShot(50, &prompt, [&prompt]() {
            Save(&prompt, QStringLiteral("store-as"));
            prompt.EndDialog(kIdCancel);
        });
        prompt.DoModal();
    }
    return 0;
}
