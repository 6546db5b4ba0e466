// The checks before a download or delete that the window and the command line share.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/MessageStyle.h"
#include "core/ProfilePlan.h"
#include "core/StoreName.h"
#include "platform/RegularFile.h"

namespace orv {
namespace {

TEST(ProfilePlan, StoreNameProblemsTextsAndStyles) {
    EXPECT_EQ(CheckStoreName("sRGB.icc"), NameProblem::None);
    EXPECT_EQ(CheckStoreName(""), NameProblem::Format);
    EXPECT_EQ(CheckStoreName(QString(41, QLatin1Char('a'))), NameProblem::Format);
    EXPECT_EQ(CheckStoreName("perfil.icc4"), NameProblem::Format);
    // A forbidden character is named before any length rule.
    EXPECT_EQ(CheckStoreName(QString(50, QLatin1Char('a')) + "?.icc"),
              NameProblem::ForbiddenCharacter);
    EXPECT_EQ(NameProblemText(NameProblem::ForbiddenCharacter, "a?.icc"),
              QString::fromUtf8(kForbiddenCharactersMessage));
    EXPECT_EQ(NameProblemText(NameProblem::Format, "x.icc4"), StoreNameFormatMessage("x.icc4"));
    EXPECT_EQ(NameProblemStyle(NameProblem::ForbiddenCharacter), unsigned{kMbIconError});
    EXPECT_EQ(NameProblemStyle(NameProblem::Format), unsigned{kMbIconWarning});
    // Lengths count bytes: 36 bytes of 'é' and ".icc" is 40; one more byte is too many.
    const QByteArray e = QByteArray("\xc3\xa9");
    EXPECT_EQ(CheckStoreNameBytes(e.repeated(18) + ".icc"), NameProblem::None);
    EXPECT_EQ(CheckStoreNameBytes(e.repeated(18) + "x.icc"), NameProblem::Format);
    EXPECT_EQ(CheckStoreNameBytes("caf\xe9.icc"), NameProblem::None);  // Latin-1 bytes
    EXPECT_EQ(CheckStoreNameBytes("a|b.icc"), NameProblem::ForbiddenCharacter);
}

TEST(ProfilePlan, DeleteNamesAndTheNotAProfileWords) {
    EXPECT_EQ(DeleteNameRefusal(""), QString::fromUtf8(kTypeName));
    EXPECT_EQ(DeleteNameRefusal("a:b"), QString::fromUtf8(kForbiddenCharactersMessage));
    EXPECT_TRUE(DeleteNameRefusal(" blanks kept ").isEmpty());
    EXPECT_EQ(NotAProfileText("x.icc"),
              QString::fromUtf8("El archivo x.icc no es un perfil ICC válido."));
    EXPECT_EQ(NotAProfileQuestion("x.icc"),
              QString::fromUtf8(
                  "El archivo x.icc no es un perfil ICC válido. ¿Descargarlo de todos modos?"));
}

TEST(ProfilePlan, AChosenFileIsReadOnceAndKeepsWhatItSaid) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("picture.icc");
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG not a profile");
    file.close();
    const ChosenProfile chosen = ChooseProfile(picture, QLocale(QLocale::Spanish, QLocale::Spain));
    EXPECT_EQ(chosen.storeName, "picture.icc");
    EXPECT_EQ(chosen.FileError(), 0);
    EXPECT_TRUE(chosen.NeedsConfirmation());

    const ChosenProfile srgb = ChooseProfile("/usr/share/color/icc/sRGB.icc", QLocale());
    EXPECT_EQ(srgb.FileError(), 0);
    EXPECT_FALSE(srgb.NeedsConfirmation());

    EXPECT_EQ(ChooseProfile(dir.filePath("gone.icc"), QLocale()).FileError(), ENOENT);
    const QString fifo = dir.filePath("fifo.icc");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(ChooseProfile(fifo, QLocale()).FileError(), kErrorNotRegularFile);
}

}  // namespace
}  // namespace orv
