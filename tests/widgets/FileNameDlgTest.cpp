/*
 * Widget tests for CFileNameDlg, the prompt for the name under which a profile is stored on the
 * printer. The fixture resets ModalHost and the global app state, and makes ModalHost scripted so
 * that the message boxes can be read back through ModalHost::Shown. Run opens the dialog modally
 * and drives it from a zero-delay timer that fires inside DoModal's event loop. If the dialog is
 * still open after that, Run cancels it, so every test returns, and it then keeps the dialog's
 * store name. The tests cover how the proposed name is selected, the layout, the acceptance rules
 * and Escape.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "gui/CFileNameDlg.h"
#include "gui/CZQProfDlApp.h"
#include "support/QtPrinters.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

class FileNameDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModalHost::Reset();
        ModalHost::SetScripted(true);
        theApp.ResetState();
    }
    void TearDown() override { ModalHost::Reset(); }

    // Opens the prompt with `proposed`, runs `drive` inside it, and returns DoModal's result.
    int Run(const QString& proposed, const std::function<void(CFileNameDlg&, QLineEdit&)>& drive) {
        CFileNameDlg dlg(nullptr, proposed);
        // The timer is tied to dlg and fires only once DoModal's loop runs. The captured
        // references stay valid because Run waits in DoModal.
        QTimer::singleShot(0, &dlg, [&]() {
            auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(CFileNameDlg::kNameField));
            drive(dlg, *edit);
            // A refused OK leaves the dialog open, so it is cancelled here and DoModal returns
            // kIdCancel.
            if (dlg.isVisible()) {
                dlg.EndDialog(kIdCancel);
            }
        });
        const int result = dlg.DoModal();
        // Read after DoModal returns, so the value is whatever OK last composed, even for a
        // refused name.
        storeName_ = dlg.m_strFileName;
        return result;
    }

    QString storeName_;  // the prompt's store name when Run returned
};

TEST_F(FileNameDlgTest, LongNameProposedWithAllButTheExtensionSelected) {
    // 41 + 4 = 45 characters, over the 40-byte rule, and only the 41 letters before the extension
    // are selected.
    const QString name = QString(41, QLatin1Char('p')) + ".icc";  // 45 characters
    QString label;
    Run(name, [&](CFileNameDlg& dlg, QLineEdit& edit) {
        EXPECT_EQ(edit.text(), name);
        EXPECT_EQ(edit.selectionStart(), 0);
        EXPECT_EQ(edit.selectedText(), QString(41, QLatin1Char('p')));
        // Focus is checked only when the dialog is the active window.
        EXPECT_TRUE(edit.hasFocus() || !dlg.isActiveWindow());
        label = GetDlgItemText(&dlg, CFileNameDlg::kLabel);
        // The enlarged layout: the field spans from the label's left to OK's right.
        QWidget* ok = dlg.GetDlgItem(CFileNameDlg::kOkButton);
        EXPECT_EQ(edit.geometry().left(), dlg.GetDlgItem(CFileNameDlg::kLabel)->geometry().left());
        EXPECT_EQ(edit.geometry().right(), ok->geometry().right());
    });
    // The label puts the 36.3 rule first and then the request, with the proposed name inside it.
    EXPECT_TRUE(label.endsWith("Ingrese el nombre de archivo con el cual desea guardar " + name +
                               " en la impresora:"));
    EXPECT_TRUE(label.startsWith("Los nombres de archivos deberán poseer el formato 36.3"));
}

TEST_F(FileNameDlgTest, NameWithoutDotSelectsEverything) {
    Run("perfil_sin_extension", [](CFileNameDlg& dlg, QLineEdit& edit) {
        // With no dot there is no extension to keep, so the whole name is selected.
        EXPECT_TRUE(dlg.m_strExt.isEmpty());
        EXPECT_EQ(edit.selectedText(), "perfil_sin_extension");
    });
}

struct OkCase {
    const char* proposed;
    const char* typed;
    bool accepted;
    unsigned boxStyle;     // 0 when no box
    const char* fileName;  // the accepted store name after OK
};

TEST_F(FileNameDlgTest, AcceptanceSteps) {
    // The proposed ".icc" is appended unless the typed name already ends with it exactly, so
    // "Office.ICC" becomes "Office.ICC.icc". The 40-byte limit is checked on the composed name:
    // "Office" plus the 30 letters and digits, 36 in all, gives 40 and passes, while 37 gives 41
    // and fails.
    const OkCase cases[] = {
        {"a_very_long_profile_name_for_the_printer_x.icc", "Office", true, 0, "Office.icc"},
        {"a_very_long_profile_name_for_the_printer_x.icc", "Office.icc", true, 0, "Office.icc"},
        {"a_very_long_profile_name_for_the_printer_x.icc", "Office.ICC", true, 0, "Office.ICC.icc"},
        {"a_very_long_profile_name_for_the_printer_x.icc", "Office.icm", true, 0, "Office.icm.icc"},
        {"a_very_long_profile_name_for_the_printer_x.icc", "name.abcd", true, 0, "name.abcd.icc"},
        {"a_very_long_profile_name_for_the_printer_x.icc", "abcdefghijklmnopqrstuvwxyz0123456789",
         true, 0, "abcdefghijklmnopqrstuvwxyz0123456789.icc"},  // 40 in all
        {"a_very_long_profile_name_for_the_printer_x.icc", "abcdefghijklmnopqrstuvwxyz0123456789a",
         false, kMbIconWarning, "abcdefghijklmnopqrstuvwxyz0123456789a.icc"},  // 41
        // A forbidden character is refused before the length rule.
        {"a_very_long_profile_name_for_the_printer_x.icc",
         "a/very_long_name_that_breaks_the_rule_too", false, kMbIconError,
         "a/very_long_name_that_breaks_the_rule_too.icc"},
        {"a_very_long_profile_name_for_the_printer_x.icc", "C:perfil", false, kMbIconError,
         "C:perfil.icc"},
        {"a_very_long_profile_name_for_the_printer_x.icc", "", false, kMbIconWarning, ".icc"},
        {"perfil_sin_extension_demasiado_largo", "", false, kMbIconWarning, ""},
    };
    for (const OkCase& c : cases) {
        // Cleared for each case, so each one counts only its own boxes.
        ModalHost::ClearShown();
        int result = Run(QString::fromUtf8(c.proposed), [&](CFileNameDlg& dlg, QLineEdit& edit) {
            edit.setText(QString::fromUtf8(c.typed));
            QTest::mouseClick(dlg.GetDlgItem(CFileNameDlg::kOkButton), Qt::LeftButton);
            // A dialog still open after OK means the name was refused.
            EXPECT_EQ(dlg.isVisible(), !c.accepted) << c.typed;
            if (!c.accepted && c.boxStyle == kMbIconWarning) {
                // A length refusal puts the composed name, with its extension, into the field.
                EXPECT_EQ(edit.text(), QString::fromUtf8(c.fileName)) << c.typed;
            }
            if (!c.accepted && c.boxStyle == kMbIconError) {
                // A forbidden character leaves the typed text in the field, all of it selected,
                // and the box lists the forbidden characters.
                EXPECT_EQ(edit.text(), QString::fromUtf8(c.typed));  // what the user typed
                EXPECT_EQ(edit.selectedText(), edit.text());
            }
        });
        // Refused cases end in kIdCancel only because Run cancels the dialog that is still open.
        EXPECT_EQ(result, c.accepted ? kIdOk : kIdCancel) << c.typed;
        EXPECT_EQ(storeName_, QString::fromUtf8(c.fileName)) << c.typed;
        if (c.boxStyle == 0) {
            EXPECT_TRUE(ModalHost::Shown().empty()) << c.typed;
        } else {
            ASSERT_EQ(ModalHost::Shown().size(), 1u) << c.typed;
            EXPECT_EQ(ModalHost::Shown()[0].style, c.boxStyle) << c.typed;
            EXPECT_EQ(ModalHost::Shown()[0].ownerName, "137");
            if (c.boxStyle == kMbIconError) {
                EXPECT_EQ(ModalHost::Shown()[0].text,
                          "Los nombres de archivo no pueden tener los siguientes caracteres: "
                          "\n\\?*/:\"<>|");
            }
        }
    }
}

TEST_F(FileNameDlgTest, EscapeCancels) {
    int result =
        Run("a_very_long_profile_name_for_the_printer_x.icc", [](CFileNameDlg& dlg, QLineEdit&) {
            // Escape closes the dialog at once with kIdCancel, and no store name check runs.
            QTest::keyClick(&dlg, Qt::Key_Escape);
            EXPECT_FALSE(dlg.isVisible());
        });
    EXPECT_EQ(result, kIdCancel);
}

}  // namespace
}  // namespace orv
