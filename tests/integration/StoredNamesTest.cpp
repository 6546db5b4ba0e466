// The profile page's Eliminar name field offers the names the selected printer holds, asked
// of the printer emulator on a worker: a completer and a tooltip with their number; a printer
// that cannot be asked offers nothing, and what another printer holds is never offered.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLineEdit>
#include <QStringListModel>
#include <QTemporaryDir>

#include "gui/CORVPS.h"
#include "gui/CZQProfDlApp.h"
#include "integration/FaultSupport.h"
#include "platform/ModulePath.h"
#include "support/FakeSpooler.h"
#include "support/GuiWait.h"
#include "support/QtPrinters.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(StoredNamesTest, TheNameFieldOffersWhatTheSelectedPrinterHolds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ModalHost::Reset();
    ModalHost::SetScripted(true);
    theApp.ResetState();
    test::WriteAll(dir.filePath("orvanta.ini").toStdString(),
                   "[Printer]\nPrinterNum=1\nPrinter1=Alpha 1000\n[LOCATION]\nPrinter1=D\n");
    SetModulePathForTesting(dir.filePath("orvanta").toStdString());

    const fs::path root = dir.filePath("printer").toStdString();
    test::Emulator printer(root.string());
    ASSERT_GT(printer.Port(), 0);
    for (const char* name : {"a.icc", "sub/b.icc", "Office.icm"}) {
        fs::create_directories((root / "disk0/Downloaded_Profiles" / name).parent_path());
        test::WriteAll(root / "disk0/Downloaded_Profiles" / name, "bytes");
    }
    test::WriteAll(root / "disk0/Profiles/flash.icc", "not on disk");

    FakeSpooler fake;
    fake.AddPrinter("Alpha_1000", "Alpha 1000 PS");
    fake.AddPrinter("Alpha_Ipp", "Alpha 1000 PS");
    fake.SetDeviceUri("Alpha_1000", "socket://127.0.0.1:" + std::to_string(printer.Port()));
    fake.SetDeviceUri("Alpha_Ipp", "ipp://10.0.0.9/ipp/print");
    SetSpooler(&fake);

    {
        CORVPS page;
        page.CreatePage();
        page.OnSetActive();
        page.show();
        ASSERT_TRUE(test::WaitFor([&] { return !page.PrinterListLoading(); }));
        auto* list = qobject_cast<QComboBox*>(page.GetDlgItem(CORVPS::kPrinterList));
        auto* field = qobject_cast<QLineEdit*>(page.GetDlgItem(CORVPS::kNameField));
        ASSERT_TRUE(list && field);
        auto pick = [&](const char* queue) {
            ListSetCurSel(list, ListFindStringExact(list, -1, queue));
            emit list->activated(list->currentIndex());
        };

        pick("Alpha_Ipp");
        qobject_cast<QAbstractButton*>(page.GetDlgItem(CORVPS::kActionDelete))->click();
        pick("Alpha_1000");
        ASSERT_TRUE(test::WaitFor([&] { return page.StoredNamesKnown(); }));
        EXPECT_EQ(page.StoredNames(), (QStringList{"Office.icm", "a.icc", "sub/b.icc"}));
        ASSERT_NE(field->completer(), nullptr);
        auto* model = qobject_cast<QStringListModel*>(field->completer()->model());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->stringList(), page.StoredNames());
        EXPECT_EQ(field->toolTip(), "La impresora tiene 3 perfiles guardados en esta ubicación");
        // Any name can still be typed.
        field->setText("not/on/the/printer.icc");
        EXPECT_EQ(GetDlgItemText(&page, CORVPS::kNameField), "not/on/the/printer.icc");

        // Another printer: what the first holds is not offered for it, and it cannot be asked.
        pick("Alpha_Ipp");
        EXPECT_FALSE(page.StoredNamesKnown());
        EXPECT_EQ(field->completer(), nullptr);
        EXPECT_TRUE(field->toolTip().isEmpty());
    }
    SetSpooler(nullptr);
    SetModulePathForTesting("");
    ModalHost::Reset();
}

}  // namespace
}  // namespace orv
