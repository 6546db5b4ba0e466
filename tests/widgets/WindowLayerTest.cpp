/*
 * Tests for a Win32-style window layer built on Qt: dialog templates laid out from dialog units,
 * list and control helper functions, the progress dialog's owner handling and Cancel button, and
 * message boxes shown through ModalHost. Each blocking call (DoModal, a message box) is preceded
 * by a zero-delay QTimer callback, which runs inside the modal loop, inspects the live window and
 * then closes it. SetMainWindow supplies the owner used when Create gets nullptr, and each test
 * clears it again. ModalHost::Reset brackets the message box tests so that the Shown record holds
 * only that test's boxes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "gui/CProgressDlg.h"
#include "ui/CDialog.h"
#include "ui/CPropertyPage.h"
#include "ui/CPropertySheet.h"
#include "ui/Controls.h"
#include "ui/DialogTemplate.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

TEST(DialogTemplate, DialogUnitsBecomePixelsWithTheFontsBaseUnits) {
    // Horizontal units scale by base width / 4 and vertical by base height / 8, rounded: 13*6/4 =
    // 19.5 gives 20, 7*13/8 = 11.375 gives 11, and 186*7/4 = 325.5 gives 326.
    EXPECT_EQ(DialogUnitsToPixels(QRect(13, 7, 158, 8), QSize(6, 13)), QRect(20, 11, 237, 13));
    EXPECT_EQ(DialogUnitsToPixels(QRect(0, 0, 186, 47), QSize(7, 16)), QRect(0, 0, 326, 94));

    DialogTemplate tmpl;
    ASSERT_TRUE(LoadDialogTemplate(137, tmpl));
    // The base units come from template 137's own font; the lower bounds only check that a real
    // font was measured.
    QSize base = DialogBaseUnits(DialogFont(tmpl));
    ASSERT_GT(base.width(), 3);
    ASSERT_GT(base.height(), 8);

    CDialog dialog(137);
    // The callback is queued before DoModal starts, so it runs inside the modal loop, and the code
    // given to EndDialog becomes DoModal's return value.
    QTimer::singleShot(0, &dialog, [&dialog]() { dialog.EndDialog(kIdCancel); });
    EXPECT_EQ(dialog.DoModal(), kIdCancel);
    // The controls outlive the modal loop, and each is named by its decimal id.
    for (int id : {1010, 1, 1032}) {
        ASSERT_NE(dialog.GetDlgItem(id), nullptr) << id;
        EXPECT_EQ(dialog.GetDlgItem(id)->objectName(), QString::number(id));
    }
    EXPECT_EQ(dialog.GetDlgItem(1010)->geometry(),
              DialogUnitsToPixels(QRect(19, 59, 100, 12), base));
    // The client size comes from the same dialog-unit conversion as the controls, using the
    // template's font.
    EXPECT_EQ(dialog.size(), DialogUnitsToPixels(QSize(189, 95), base));
    EXPECT_EQ(dialog.windowTitle(), "Orvanta");
}

TEST(Controls, SortedListAddsFindsAndSelects) {
    QComboBox list;
    // The list keeps a case-insensitive order, so each insert returns its sorted slot, ending as
    // Alpha 1, alpha 2, Office, zeta.
    EXPECT_EQ(ListAddString(&list, "Office"), 0);
    EXPECT_EQ(ListAddString(&list, "alpha 2"), 0);
    EXPECT_EQ(ListAddString(&list, "Alpha 1"), 0);
    EXPECT_EQ(ListAddString(&list, "zeta"), 3);
    EXPECT_EQ(ListGetCurSel(&list), -1);
    // Matching ignores case, so "OFFICE" finds index 2.
    EXPECT_EQ(ListFindStringExact(&list, 0, "OFFICE"), 2);
    EXPECT_EQ(ListFindStringExact(&list, 0, "alpha 1"), 0);  // searched round to the top
    // Only whole strings match, so the prefix "Alpha" finds nothing.
    EXPECT_EQ(ListFindStringExact(&list, 0, "Alpha"), -1);
    // Setting the selection returns the index that was selected.
    EXPECT_EQ(ListSetCurSel(&list, 1), 1);
    EXPECT_EQ(ListGetText(&list, ListGetCurSel(&list)), "alpha 2");
    ListResetContent(&list);
    EXPECT_EQ(ListGetCount(&list), 0);
}

TEST(Controls, RadioRangeEnableShowAndRectangles) {
    CDialog dialog(137);
    // Create(nullptr) makes a modeless dialog, so the controls can be checked without a modal
    // loop.
    dialog.Create(nullptr);
    QWidget* edit = dialog.GetDlgItem(1010);
    EnableDlgItem(&dialog, 1010, false);
    EXPECT_FALSE(IsDlgItemEnabled(&dialog, 1010));
    EnableDlgItem(&dialog, 1010, true);
    EnableWindow(&dialog, false);  // a disabled dialog leaves its controls' own state alone
    EXPECT_TRUE(IsDlgItemEnabled(&dialog, 1010));
    EnableWindow(&dialog, true);
    ShowDlgItem(&dialog, 1010, false);
    EXPECT_FALSE(IsDlgItemVisible(&dialog, 1010));
    ShowDlgItem(&dialog, 1010, true);

    QRect screen = GetWindowRect(edit);
    // Converting the control's screen rectangle back into dialog coordinates gives its geometry
    // again.
    EXPECT_EQ(ScreenToClient(&dialog, screen), edit->geometry());
    MoveWindow(edit, QRect(5, 6, 70, 20), true);
    EXPECT_EQ(edit->geometry(), QRect(5, 6, 70, 20));

    auto* line = qobject_cast<QLineEdit*>(edit);
    line->setText("Perfil_largo.icc");
    // The end position is exclusive: 0 to 12 covers the twelve characters before ".icc".
    EditSetSel(line, 0, 12);
    EXPECT_EQ(line->selectedText(), "Perfil_largo");
    // An end of -1 extends the selection to the end of the text.
    EditSetSel(line, 0, -1);
    EXPECT_EQ(line->selectedText(), "Perfil_largo.icc");
    dialog.DestroyWindow();
}

TEST(ProgressDialog, FullBarOwnerDisabledAndEnabledAgain) {
    QWidget owner;
    owner.show();
    // With a main window set, Create(nullptr) takes it as the owner and disables it.
    SetMainWindow(&owner);
    {
        CProgressDlg dlg;
        ASSERT_TRUE(dlg.Create(nullptr));
        EXPECT_EQ(dlg.windowTitle(), "Orvanta");
        EXPECT_FALSE(owner.isEnabled());
        EXPECT_TRUE(dlg.isEnabled());
        dlg.SetStatus("Estado de la Descarga");
        EXPECT_EQ(GetDlgItemText(&dlg, CProgressDlg::kStatusTextId), "Estado de la Descarga");
        // A step from 9999 ends at the maximum of 10000, the top of the 0 to 10000 range.
        dlg.SetPos(9999);
        dlg.StepIt();
        EXPECT_EQ(dlg.Bar()->minimum(), 0);
        EXPECT_EQ(dlg.Bar()->maximum(), 10000);
        EXPECT_EQ(dlg.Bar()->value(), 10000);

        // Enter and Esc do nothing; the Cancel button is not the default button.
        dlg.activateWindow();
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QTest::keyClick(&dlg, Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_FALSE(dlg.CancelRequested());
        auto* cancel = qobject_cast<QPushButton*>(dlg.GetDlgItem(CProgressDlg::kCancelButtonId));
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), "Cancelar");
        EXPECT_FALSE(cancel->isDefault());
        // Only a real click on Cancel sets the flag that the keys above left unset.
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_TRUE(dlg.CancelRequested());
    }
    // Destroying the dialog at the end of the scope enables the owner again.
    EXPECT_TRUE(owner.isEnabled());

    // An owner that was disabled before stays disabled.
    owner.setEnabled(false);
    {
        CProgressDlg dlg(101);
        ASSERT_TRUE(dlg.Create(nullptr));
        // Template 101 supplies its own caption instead of the default one.
        EXPECT_EQ(dlg.windowTitle(), "About");
    }
    // The owner's earlier enabled state is restored, so a disabled owner stays disabled.
    EXPECT_FALSE(owner.isEnabled());
    SetMainWindow(nullptr);
}

// A template that cannot be loaded makes Create fail: the owner is enabled again and the
// calls that follow do nothing.
class BrokenProgressDlg : public CProgressDlg {
public:
    // A template id of 0 cannot be loaded.
    BrokenProgressDlg() : CProgressDlg(0, 9999) {}
};

TEST(ProgressDialog, CallsAfterAFailedCreateDoNothing) {
    QWidget owner;
    owner.show();
    BrokenProgressDlg dlg;
    EXPECT_FALSE(dlg.Create(&owner));
    // The failed Create leaves the owner enabled.
    EXPECT_TRUE(owner.isEnabled());
    dlg.SetStatus("x");
    dlg.SetPos(5);
    dlg.StepIt();
    // No window is ever created, so the setters have nothing to update.
    EXPECT_FALSE(dlg.HasWindow());
    EXPECT_FALSE(dlg.isVisible());
}

// The real message boxes: icon, buttons, caption, owner; Cancel of Retry/Cancel is 2.
TEST(MessageBoxes, FourStylesShowTheirIconsAndButtons) {
    ModalHost::Reset();
    struct StyleCase {
        unsigned style;
        QMessageBox::Icon icon;
        QStringList buttons;
        const char* press;
        int result;
    } const cases[] = {
        {kMbIconError, QMessageBox::Critical, {"Aceptar"}, "Aceptar", kIdOk},
        {kMbIconWarning, QMessageBox::Warning, {"Aceptar"}, "Aceptar", kIdOk},
        {kMbIconInformation, QMessageBox::Information, {"Aceptar"}, "Aceptar", kIdOk},
        {kMbRetryCancel, QMessageBox::NoIcon, {"Reintentar", "Cancelar"}, "Cancelar", kIdCancel},
        {kMbRetryCancel, QMessageBox::NoIcon, {"Reintentar", "Cancelar"}, "Reintentar", kIdRetry},
        {kMbYesNo | kMbIconWarning | kMbDefButton2,
         QMessageBox::Warning,
         {"Sí", "No"},
         "Sí",
         kIdYes},
        {kMbYesNo | kMbIconWarning | kMbDefButton2,
         QMessageBox::Warning,
         {"Sí", "No"},
         "No",
         kIdNo},
    };
    QWidget owner;
    owner.setObjectName("page");
    owner.show();
    for (const StyleCase& c : cases) {
        bool inspected = false;
        // The lookup falls back to any visible top-level QMessageBox in case the box is not
        // reported as the active modal widget.
        QTimer::singleShot(0, [&]() {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                        box = b;
                    }
                }
            }
            // A failing ASSERT leaves only this lambda, so inspected stays false and the check
            // after the call reports it.
            ASSERT_NE(box, nullptr);
            inspected = true;
            EXPECT_EQ(box->windowTitle(), "Orvanta");
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->parentWidget(), &owner);
            QStringList texts;
            QAbstractButton* press = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                texts << b->text();
                if (b->text() == c.press) {
                    press = b;
                }
            }
            // Both lists are sorted so the test does not depend on the order of box->buttons().
            texts.sort();
            QStringList expected = c.buttons;
            expected.sort();
            EXPECT_EQ(texts, expected);
            ASSERT_NE(press, nullptr);
            press->click();
        });
        // Clicking the button in the callback closes the box, and its mapped id is the return
        // value.
        EXPECT_EQ(ModalHost::MessageBox(&owner, "¡No funciona el spooler!", c.style), c.result);
        EXPECT_TRUE(inspected);
    }
    // Each call adds one record to Shown, holding the owner's object name and the text.
    ASSERT_EQ(ModalHost::Shown().size(), std::size(cases));
    EXPECT_EQ(ModalHost::Shown()[0].ownerName, "page");
    EXPECT_EQ(ModalHost::Shown()[0].text, "¡No funciona el spooler!");
    ModalHost::Reset();
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// While a job's message box blocks the main window, the progress window must take input:
// its "Cancelar" is the user's way out of a job that never leaves the queue.
TEST(ProgressDialog, StaysUsableWhileAMessageBoxBlocksTheSheet) {
    ModalHost::Reset();
    // The filter only records a WindowBlocked event on the progress window and lets every event
    // through.
    struct BlockWatch : QObject {
        bool blocked = false;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::WindowBlocked) {
                blocked = true;
            }
            return false;
        }
    } watch;
    CPropertySheet sheet(QStringLiteral("Orvanta"));
    CPropertyPage page(128);
    sheet.AddPage(&page);
    SetMainWindow(&sheet);
    bool sheetBlocked = false;
    // Queued on the sheet, this callback runs inside the sheet's own modal loop started below.
    QTimer::singleShot(0, &sheet, [&]() {
        CProgressDlg progress;
        progress.installEventFilter(&watch);
        ASSERT_TRUE(progress.Create(nullptr));
        EXPECT_FALSE(sheet.isEnabled());
        // This nested callback runs only once the message box below has started its loop.
        QTimer::singleShot(0, [&]() {
            // The box is up (the disabled sheet takes no input; the box blocks nothing).
            QMessageBox* box = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                    box = b;
                }
            }
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(QApplication::activeModalWidget(), &sheet);
            // The progress window belongs to the sheet (transient for it).
            EXPECT_EQ(progress.parentWidget(), &sheet);
            EXPECT_TRUE(progress.isWindow());
            sheetBlocked = true;
            // The open box has not sent the progress window a WindowBlocked event.
            EXPECT_FALSE(watch.blocked);
            QTest::mouseClick(progress.GetDlgItem(CProgressDlg::kCancelButtonId), Qt::LeftButton);
        });
        // The cancel answers the open box.
        EXPECT_EQ(ModalHost::MessageBox(&page, "La impresora está fuera de línea", kMbIconWarning),
                  kIdOk);
        EXPECT_TRUE(progress.CancelRequested());
        progress.DestroyWindow();
        // Ending the sheet returns control from DoModal below, after the progress window is
        // destroyed.
        sheet.done(QDialog::Rejected);
    });
    sheet.DoModal();
    EXPECT_TRUE(sheetBlocked);
    EXPECT_FALSE(watch.blocked);
    // The stack-owned page is detached from the sheet before both go out of scope.
    page.setParent(nullptr);
    SetMainWindow(nullptr);
    ModalHost::Reset();
}

// A Yes/No box whose second button is the default: Enter and Escape both answer No, and so
// does a scripted run that queued no answer.
TEST(MessageBoxes, YesNoWithSecondDefaultAnswersNoUnlessYesIsPressed) {
    ModalHost::Reset();
    const unsigned style = kMbYesNo | kMbIconWarning | kMbDefButton2;
    QWidget owner;
    owner.show();
    // Both keys are sent to the same style, and each must answer No.
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        QString defaultButton;
        QTimer::singleShot(0, [&]() {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    // The default button's text is read before the key closes the box.
                    defaultButton = box->defaultButton() ? box->defaultButton()->text() : "";
                    QTest::keyClick(box, static_cast<Qt::Key>(key));
                }
            }
        });
        EXPECT_EQ(ModalHost::MessageBox(&owner, "?", style), kIdNo);
        EXPECT_EQ(defaultButton, "No");
    }
    // In scripted mode no box is shown and the default button answers: kMbDefButton2 gives No, and
    // plain Yes/No falls back to the first button, Yes.
    ModalHost::SetScripted(true);
    EXPECT_EQ(ModalHost::MessageBox(&owner, "?", style), kIdNo);
    EXPECT_EQ(ModalHost::MessageBox(&owner, "?", kMbYesNo), kIdYes);
    ModalHost::Reset();
}

}  // namespace
}  // namespace orv
