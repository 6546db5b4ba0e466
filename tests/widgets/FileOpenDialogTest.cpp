/*
 * Checks the profile file dialog: it shows the program's pipe-separated filter as one type entry,
 * starts with the typed patterns in the name field, lists matching files whatever their case, and
 * reads wildcards typed into the name field as a new listing instead of accepting. It also checks
 * that an upper-case name is returned on accept, that the two parsing helpers split filters and
 * typed text, and that Qt's own labels come out in Spanish. Each fixture test starts with six
 * empty files in a temporary folder, and `Listed` polls the dialog's file model until it has read
 * that folder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ui/FileOpenDialog.h"
#include "ui/Translations.h"

namespace orv {
namespace {

// Description and patterns alternate between '|' and the list ends in "||", so this gives one
// entry with the patterns "*.icm" and "*.icc".
const char kFilter[] = "rgbSource / Simulation (*.icm; *.icc)|*.icm; *.icc||";

class FileOpenDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Four names match the patterns in mixed case; d.txt is for the wildcard case, and
        // f.icc.bak matches no pattern, so four files are expected.
        for (const char* name : {"a.ICC", "b.Icm", "c.icc", "d.txt", "e.icm", "f.icc.bak"}) {
            QFile file(dir_.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    // The names the dialog lists in the folder, once its model has read it.
    static QStringList Listed(FileOpenDialog& dialog, const QString& folder, int expected) {
        auto* model = dialog.findChild<QFileSystemModel*>();
        QStringList names;
        // Stops after five seconds with whatever was listed, so a wrong count fails the comparison
        // instead of hanging.
        QDeadlineTimer deadline(5000);
        do {
            // The model reads the folder on its own, so each pass lets its results arrive and
            // rebuilds the names from scratch.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            names.clear();
            const QModelIndex root = model->index(folder);
            for (int row = 0; row < model->rowCount(root); ++row) {
                const QModelIndex index = model->index(row, 0, root);
                // Files the filter refuses stay in the model but are not shown.
                if (model->flags(index) & Qt::ItemIsEnabled) {
                    names << index.data().toString();
                }
            }
        } while (names.size() != expected && !deadline.hasExpired());
        // Sorted so the comparison does not depend on the model's row order.
        names.sort();
        return names;
    }

    QTemporaryDir dir_;
};

TEST_F(FileOpenDialogTest, ShowsTheProgramsFilterAndListsEveryCase) {
    FileOpenDialog dialog(nullptr, QString::fromLatin1(kFilter), QStringLiteral("*.icc; *.icm"));
    dialog.setDirectory(dir_.path());
    dialog.show();
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(types);
    // One entry, because the filter holds a single description and pattern pair.
    EXPECT_EQ(types->count(), 1);
    EXPECT_EQ(types->currentText(), "rgbSource / Simulation (*.icm; *.icc)");
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "*.icc; *.icm");
    EXPECT_EQ(Listed(dialog, dir_.path(), 4), QStringList({"a.ICC", "b.Icm", "c.icc", "e.icm"}));

    // Choosing the filter again keeps the patterns that work.
    emit types->activated(0);
    // Both the index and the text forms of the signal are emitted, as a user's choice would.
    emit types->textActivated(types->itemText(0));
    // The patterns come back in the filter's order, not in the order typed in the name field.
    EXPECT_EQ(dialog.ActivePatterns(), QStringList({"*.icm", "*.icc"}));

    // Wildcards typed into the name field list other files; the dialog stays open.
    name->setText(QStringLiteral("*.TXT"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    // Zero is QDialog::Rejected: the wildcard text changed the listing instead of closing the
    // dialog.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(Listed(dialog, dir_.path(), 1), QStringList({"d.txt"}));
}

TEST_F(FileOpenDialogTest, ChosenUpperCaseFilesAreReturned) {
    FileOpenDialog dialog(nullptr, QString::fromLatin1(kFilter), QStringLiteral("*.icc; *.icm"));
    dialog.setDirectory(dir_.path());
    dialog.show();
    // Waits for the four files, so the folder has been read before a name is typed.
    Listed(dialog, dir_.path(), 4);
    dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("a.ICC"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles(), QStringList{dir_.filePath("a.ICC")});
}

TEST(FileOpenDialogParse, FrameworkFiltersAndTypedPatterns) {
    const auto entries =
        FileOpenDialog::ParseFrameworkFilter("Perfiles (*.icm; *.icc)|*.icm; *.icc|Todos|*||");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].description, "Perfiles (*.icm; *.icc)");
    EXPECT_EQ(entries[0].patterns, QStringList({"*.icm", "*.icc"}));
    EXPECT_EQ(entries[1].description, "Todos");
    EXPECT_EQ(entries[1].patterns, QStringList({"*"}));

    // Patterns are split on ';' and on spaces; quoted names or a plain name with no wildcard give
    // no patterns.
    EXPECT_EQ(FileOpenDialog::PatternsFromTypedText("*.icc; *.icm"),
              QStringList({"*.icc", "*.icm"}));
    EXPECT_EQ(FileOpenDialog::PatternsFromTypedText("perfil?.ic* x.icc"),
              QStringList({"perfil?.ic*", "x.icc"}));
    EXPECT_TRUE(FileOpenDialog::PatternsFromTypedText("\"a.icc\" \"b.icc\"").isEmpty());
    EXPECT_TRUE(FileOpenDialog::PatternsFromTypedText("sRGB.icc").isEmpty());
}

TEST(Translations, QtsOwnDialogsSpeakSpanish) {
    // On failure, names the translation file and the package that supplies it.
    ASSERT_TRUE(InstallSpanishTranslations()) << "qtbase_es.qm (qt6-translations-l10n)";
    FileOpenDialog dialog(nullptr, QString::fromLatin1(kFilter), QString());
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        labels << label->text();
    }
    EXPECT_EQ(labels, QStringList({"Ver en:", "&Nombre de fichero:", "Ficheros de tipo:"}));
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), "Cancelar");
}

}  // namespace
}  // namespace orv
