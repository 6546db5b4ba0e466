#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/JobText.h"
#include "gui/CFileNameDlg.h"
#include "gui/CORVPS.h"
#include "gui/CZQProfDlApp.h"
#include "gui/WindowJobUser.h"
#include "platform/ModulePath.h"
#include "platform/NameLock.h"
#include "support/FakeSpooler.h"
#include "support/GuiWait.h"
#include "support/QtPrinters.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

const char kIni[] =
    "[Printer]\n"
    "PrinterNum=4\n"
    "Printer1=Alpha 1000\n"
    "Printer2=Alpha 2000\n"
    "Printer3=Flash Only\n"
    "Printer4=Neither\n"
    "[LOCATION]\n"
    "Printer1=D,F,M\n"
    "Printer2=D\n"
    "Printer3=F\n"
    "Printer4=M\n";

class ProfilePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModalHost::Reset();
        ModalHost::SetScripted(true);
        theApp.ResetState();
        WriteFile("orvanta.ini", kIni);
        SetModulePathForTesting(dir_.filePath("orvanta").toStdString());
        fake_.AddPrinter("Alpha_1000", "Alpha 1000 PS");
        fake_.AddPrinter("Flash_Printer", "Flash Only PS");
        fake_.AddPrinter("Bare_Printer", "Neither PS");
        fake_.AddPrinter("Office_Laser", "Office Laser PCL");
        SetSpooler(&fake_);
    }
    void TearDown() override {
        WindowJobUser::ResetMainWindowClosing();
        SetSpooler(nullptr);
        SetModulePathForTesting("");
        ModalHost::Reset();
    }

    QString WriteFile(const QString& name, const QByteArray& bytes) {
        QString path = dir_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // Opens the page as the sheet does: window creation, then activation.
    void Open() {
        page_.SetPollInterval(0);
        page_.CreatePage();
        page_.OnSetActive();
        page_.show();
        ASSERT_TRUE(test::WaitFor([this] { return !page_.PrinterListLoading(); }));
    }

    void Click(int id) { qobject_cast<QAbstractButton*>(page_.GetDlgItem(id))->click(); }

    void PickPrinter(const QString& name) {
        auto* list = qobject_cast<QComboBox*>(page_.GetDlgItem(CORVPS::kPrinterList));
        ListSetCurSel(list, ListFindStringExact(list, -1, name));
        emit list->activated(list->currentIndex());
    }

    // The bytes of a profile Debian ships, so a download goes without the not-a-profile box.
    static QByteArray Profile(const char* name) {
        return ReadAll(QStringLiteral("/usr/share/color/icc/") + QString::fromLatin1(name));
    }
    static QByteArray ReadAll(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }
    // Not a profile: the program's own icon.
    static QByteArray Picture() {
        return ReadAll(QStringLiteral(ORVANTA_SOURCE_DIR "/resources/images/orvanta-64.png"));
    }

    QStringList BoxTexts() const {
        QStringList texts;
        for (const ShownModal& m : ModalHost::Shown()) {
            if (m.kind == ShownModal::MessageBox) {
                texts << m.text;
            }
        }
        return texts;
    }

    QTemporaryDir dir_;
    FakeSpooler fake_;
    CORVPS page_;
};

TEST_F(ProfilePageTest, OpeningState) {
    theApp.m_strPrinter = "alpha_1000";  // remembered from an earlier visit, in any case
    Open();
    EXPECT_TRUE(IsDlgButtonChecked(&page_, CORVPS::kTypeProfile));
    const struct {
        int id;
        const char* label;
    } labels[] = {
        {CORVPS::kPrinterGroup, "Impresora"},   {CORVPS::kTypeGroup, "Tipo de Archivo"},
        {CORVPS::kTypeProfile, "Perfil"},       {CORVPS::kActionGroup, "Acción"},
        {CORVPS::kActionDownload, "Descargar"}, {CORVPS::kActionDelete, "Eliminar"},
        {CORVPS::kFilesLabel, "Archivo(s)"},    {CORVPS::kBrowse, "Examinar"},
        {CORVPS::kLocationGroup, "Ubicación"},  {CORVPS::kLocationDisk, "Disco"},
        {CORVPS::kLocationFlash, "Flash"},      {CORVPS::kLocationMemory, "Memoria"},
        {CORVPS::kRunButton, "Descargar"},
    };
    for (const auto& l : labels)
        EXPECT_EQ(GetDlgItemText(&page_, l.id), QString::fromUtf8(l.label)) << l.id;
    // The Profile button stands in the file-type group, in the first column.
    QRect type = page_.GetDlgItem(CORVPS::kTypeGroup)->geometry();
    QRect profile = page_.GetDlgItem(CORVPS::kTypeProfile)->geometry();
    QRect download = page_.GetDlgItem(CORVPS::kActionDownload)->geometry();
    QRect printers = page_.GetDlgItem(CORVPS::kPrinterGroup)->geometry();
    QRect actions = page_.GetDlgItem(CORVPS::kActionGroup)->geometry();
    EXPECT_EQ(profile.left(), download.left());
    EXPECT_TRUE(type.contains(profile)) << type.y() << " " << profile.y();
    EXPECT_GT(type.top(), printers.bottom());
    EXPECT_LT(type.bottom(), actions.top());
    EXPECT_EQ(profile.top() - type.top(), download.top() - actions.top());

    EXPECT_TRUE(IsDlgButtonChecked(&page_, CORVPS::kLocationDisk));
    EXPECT_TRUE(IsDlgButtonChecked(&page_, CORVPS::kActionDownload));
    EXPECT_TRUE(IsDlgItemVisible(&page_, CORVPS::kFileList));
    EXPECT_TRUE(IsDlgItemEnabled(&page_, CORVPS::kFileList));
    EXPECT_TRUE(IsDlgItemVisible(&page_, CORVPS::kBrowse));
    EXPECT_TRUE(IsDlgItemEnabled(&page_, CORVPS::kBrowse));
    EXPECT_FALSE(IsDlgItemVisible(&page_, CORVPS::kNameField));
    EXPECT_FALSE(IsDlgItemVisible(&page_, CORVPS::kLocationFlash));
    EXPECT_FALSE(IsDlgItemVisible(&page_, CORVPS::kLocationMemory));
    EXPECT_EQ(GetDlgItemText(&page_, CORVPS::kRunButton), "Descargar");
    // The PCL printer is not listed; the last one added is selected.
    auto* list = qobject_cast<QComboBox*>(page_.GetDlgItem(CORVPS::kPrinterList));
    EXPECT_EQ(ListGetCount(list), 3);
    EXPECT_EQ(ListFindStringExact(list, -1, "Office_Laser"), -1);
    EXPECT_EQ(theApp.m_strPrinter, "Alpha_1000");
    EXPECT_TRUE(BoxTexts().isEmpty());
}

TEST_F(ProfilePageTest, DeleteAndDownloadToggle) {
    Open();
    Click(CORVPS::kActionDelete);
    EXPECT_FALSE(IsDlgItemVisible(&page_, CORVPS::kFileList));
    EXPECT_TRUE(IsDlgItemVisible(&page_, CORVPS::kNameField));
    EXPECT_TRUE(IsDlgItemEnabled(&page_, CORVPS::kNameField));
    EXPECT_TRUE(IsDlgItemVisible(&page_, CORVPS::kBrowse));
    EXPECT_FALSE(IsDlgItemEnabled(&page_, CORVPS::kBrowse));
    EXPECT_EQ(GetDlgItemText(&page_, CORVPS::kRunButton), "Eliminar");
    EXPECT_TRUE(IsDlgButtonChecked(&page_, CORVPS::kActionDelete));
    EXPECT_FALSE(IsDlgButtonChecked(&page_, CORVPS::kActionDownload));
    Click(CORVPS::kActionDownload);
    EXPECT_TRUE(IsDlgItemVisible(&page_, CORVPS::kFileList));
    EXPECT_FALSE(IsDlgItemVisible(&page_, CORVPS::kNameField));
    EXPECT_TRUE(IsDlgItemEnabled(&page_, CORVPS::kBrowse));
    EXPECT_EQ(GetDlgItemText(&page_, CORVPS::kRunButton), "Descargar");
}

TEST_F(ProfilePageTest, ScreenReadersMeetRadioButtonsAndNamedFields) {
    Open();
    for (int id : {CORVPS::kTypeProfile, CORVPS::kActionDownload, CORVPS::kActionDelete,
                   CORVPS::kLocationDisk, CORVPS::kLocationFlash, CORVPS::kLocationMemory}) {
        QAccessibleInterface* radio = QAccessible::queryAccessibleInterface(page_.GetDlgItem(id));
        ASSERT_TRUE(radio);
        EXPECT_EQ(radio->role(), QAccessible::RadioButton) << id;
    }
    auto iface = [this](int id) {
        return QAccessible::queryAccessibleInterface(page_.GetDlgItem(id));
    };
    auto name = [&](int id) { return iface(id)->text(QAccessible::Name); };
    // The labels that name a control through the labelled-by relation.
    auto labels = [&](int id) {
        QStringList texts;
        for (const auto& [label, relation] : iface(id)->relations(QAccessible::Label)) {
            if (relation & QAccessible::Label) {
                texts << label->text(QAccessible::Name);
            }
        }
        return texts;
    };
    // A list is named by its chosen item (a screen reader speaks it), and labelled by the
    // group box or static text that names it on the page.
    auto* files = qobject_cast<QComboBox*>(page_.GetDlgItem(CORVPS::kFileList));
    files->addItem(QStringLiteral("perfil.icc"));
    files->setCurrentIndex(0);
    const struct {
        int id;
        QString chosen;
        const char* label;
    } lists[] = {{CORVPS::kPrinterList, theApp.m_strPrinter, "Impresora"},
                 {CORVPS::kFileList, QStringLiteral("perfil.icc"), "Archivo(s)"}};
    for (const auto& list : lists) {
        ASSERT_FALSE(list.chosen.isEmpty()) << list.id;
        EXPECT_EQ(iface(list.id)->role(), QAccessible::ComboBox) << list.id;
        EXPECT_EQ(name(list.id), list.chosen) << list.id;
        EXPECT_EQ(iface(list.id)->text(QAccessible::Value), list.chosen) << list.id;
        EXPECT_EQ(labels(list.id), QStringList{list.label}) << list.id;
    }
    // The name to delete is a field: it keeps the label's text as its name.
    EXPECT_EQ(name(CORVPS::kNameField), "Archivo(s)");
}

// However the user checks an action button, the page answers as it does to a click.
enum class Gesture { Click, SpaceKey, ArrowKey, AccessibilityAction, CheckedState };
const char* const kGestureNames[] = {"Click", "SpaceKey", "ArrowKey", "AccessibilityAction",
                                     "CheckedState"};
// ctest names the gesture, not its bytes.
void PrintTo(Gesture g, std::ostream* os) {
    *os << kGestureNames[static_cast<int>(g)];
}

class ProfilePageGestureTest : public ProfilePageTest,
                               public ::testing::WithParamInterface<Gesture> {
protected:
    void Choose(int id, int from) {
        auto* button = qobject_cast<QAbstractButton*>(page_.GetDlgItem(id));
        switch (GetParam()) {
            case Gesture::Click:
                Click(id);
                break;
            case Gesture::SpaceKey:
                QTest::keyClick(button, Qt::Key_Space);
                break;
            case Gesture::ArrowKey: {
                // From the checked button of the group to its neighbour, as with the keyboard.
                QWidget* current = page_.GetDlgItem(from);
                QApplication::setActiveWindow(&page_);
                current->setFocus();
                ASSERT_EQ(QApplication::focusWidget(), current);
                QTest::keyClick(current, id > from ? Qt::Key_Right : Qt::Key_Left);
                break;
            }
            case Gesture::AccessibilityAction: {
                QAccessibleInterface* radio = QAccessible::queryAccessibleInterface(button);
                ASSERT_TRUE(radio && radio->actionInterface());
                const QStringList actions = radio->actionInterface()->actionNames();
                ASSERT_TRUE(actions.contains(QAccessibleActionInterface::toggleAction()))
                    << actions.join(',').toStdString();
                radio->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
                break;
            }
            case Gesture::CheckedState:
                button->setChecked(true);
                break;
        }
    }
};

TEST_P(ProfilePageGestureTest, SwitchesToDeleteAndBack) {
    Open();
    PickPrinter("Alpha_1000");
    page_.m_nLocationID = CORVPS::kLocationMemory;
    Choose(CORVPS::kActionDelete, CORVPS::kActionDownload);
    EXPECT_TRUE(IsDlgButtonChecked(&page_, CORVPS::kActionDelete));
    EXPECT_FALSE(IsDlgButtonChecked(&page_, CORVPS::kActionDownload));
    EXPECT_EQ(GetDlgItemText(&page_, CORVPS::kRunButton), "Eliminar");
    EXPECT_FALSE(IsDlgItemVisible(&page_, CORVPS::kFileList));
    EXPECT_TRUE(IsDlgItemVisible(&page_, CORVPS::kNameField));
    EXPECT_FALSE(IsDlgItemEnabled(&page_, CORVPS::kBrowse));
    EXPECT_EQ(page_.m_nLocationID, CORVPS::kLocationDisk);  // Memory is never kept for Delete

    Choose(CORVPS::kActionDownload, CORVPS::kActionDelete);
    EXPECT_TRUE(IsDlgButtonChecked(&page_, CORVPS::kActionDownload));
    EXPECT_FALSE(IsDlgButtonChecked(&page_, CORVPS::kActionDelete));
    EXPECT_EQ(GetDlgItemText(&page_, CORVPS::kRunButton), "Descargar");
    EXPECT_TRUE(IsDlgItemVisible(&page_, CORVPS::kFileList));
    EXPECT_FALSE(IsDlgItemVisible(&page_, CORVPS::kNameField));
    EXPECT_TRUE(IsDlgItemEnabled(&page_, CORVPS::kBrowse));
}

std::string GestureName(const ::testing::TestParamInfo<Gesture>& info) {
    return kGestureNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Gestures, ProfilePageGestureTest,
                         ::testing::Values(Gesture::Click, Gesture::SpaceKey, Gesture::ArrowKey,
                                           Gesture::AccessibilityAction, Gesture::CheckedState),
                         GestureName);

TEST_F(ProfilePageTest, CheckedActionButtonStaysCheckedAndAClickStillUpdates) {
    Open();
    page_.m_nLocationID = CORVPS::kLocationDisk;
    PickPrinter("Bare_Printer");  // neither disk nor flash: every update moves the location
    ASSERT_EQ(page_.m_nLocationID, CORVPS::kLocationMemory);
    auto* download = qobject_cast<QAbstractButton*>(page_.GetDlgItem(CORVPS::kActionDownload));
    // The user cannot clear a checked radio button; trying is no command.
    QAccessibleInterface* radio = QAccessible::queryAccessibleInterface(download);
    radio->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    download->setChecked(false);
    EXPECT_TRUE(download->isChecked());
    EXPECT_EQ(page_.m_nLocationID, CORVPS::kLocationMemory);
    // A click on the checked button updates the page once, as it always has.
    Click(CORVPS::kActionDownload);
    EXPECT_EQ(page_.m_nLocationID, CORVPS::kLocationFlash);
    // A click that checks Delete updates once too (Flash stays: Delete only leaves Memory).
    Click(CORVPS::kActionDelete);
    EXPECT_EQ(page_.m_nLocationID, CORVPS::kLocationMemory);
    // The Profile button keeps its state whatever the user does with it.
    auto* profile = qobject_cast<QAbstractButton*>(page_.GetDlgItem(CORVPS::kTypeProfile));
    profile->setChecked(false);
    EXPECT_TRUE(profile->isChecked());
}

TEST_F(ProfilePageTest, LocationsFollowThePrinter) {
    Open();
    PickPrinter("Flash_Printer");
    EXPECT_EQ(theApp.m_strPrinter, "Flash_Printer");
    EXPECT_FALSE(IsDlgItemEnabled(&page_, CORVPS::kLocationDisk));
    EXPECT_EQ(page_.m_nLocationID, CORVPS::kLocationFlash);
    EXPECT_TRUE(IsDlgButtonChecked(&page_, CORVPS::kLocationFlash));
    EXPECT_FALSE(IsDlgItemVisible(&page_, CORVPS::kLocationFlash));

    // Neither disk nor flash: the location goes to Memory, then alternates with Flash at
    // every update.
    page_.m_nLocationID = CORVPS::kLocationDisk;
    PickPrinter("Bare_Printer");
    EXPECT_EQ(page_.m_nLocationID, CORVPS::kLocationMemory);
    page_.UpdateControls();
    EXPECT_EQ(page_.m_nLocationID, CORVPS::kLocationFlash);
    Click(CORVPS::kActionDelete);
    EXPECT_EQ(page_.m_nLocationID, CORVPS::kLocationMemory);

    PickPrinter("Alpha_1000");
    EXPECT_EQ(page_.m_nLocationID, CORVPS::kLocationDisk);
    EXPECT_TRUE(IsDlgItemEnabled(&page_, CORVPS::kLocationDisk));
}

// Queue names that hold one another are different printers: each gets the locations of the
// entry of exactly its name. Before, picking "Alpha_2000" took those of an earlier
// "A_Alpha_2000" of another model (only memory there, so the file went to the flash folder
// where only disk is allowed), and picking "A_Alpha_2000" updated the page once for each
// entry its name contains (a memory-only printer's location moved twice).
TEST_F(ProfilePageTest, LocationsComeFromTheQueueOfExactlyThatName) {
    fake_.AddPrinter("A_Alpha_2000", "Neither PS");
    fake_.AddPrinter("Alpha_2000", "Alpha 2000 PS");
    Open();
    PickPrinter("Alpha_2000");
    ASSERT_EQ(theApp.m_strPrinter, "Alpha_2000");
    EXPECT_TRUE(IsDlgItemEnabled(&page_, CORVPS::kLocationDisk));
    EXPECT_FALSE(IsDlgItemEnabled(&page_, CORVPS::kLocationFlash));
    EXPECT_EQ(page_.m_nLocationID, CORVPS::kLocationDisk);
    EXPECT_TRUE(IsDlgButtonChecked(&page_, CORVPS::kLocationDisk));

    ModalHost::SetNextFiles(QStringList{WriteFile("x.icc", Profile("sRGB.icc"))});
    Click(CORVPS::kBrowse);
    Click(CORVPS::kRunButton);
    ASSERT_EQ(fake_.Documents().size(), 2u);
    EXPECT_EQ(fake_.Doc(1).printerName, "Alpha_2000");
    EXPECT_EQ(fake_.Doc(1).writes.at(1), TransferCallLine(Location::Disk, "x.icc"));

    // One update for the memory-only printer: from disk to memory (a second would move it on
    // to flash).
    PickPrinter("A_Alpha_2000");
    ASSERT_EQ(theApp.m_strPrinter, "A_Alpha_2000");
    EXPECT_FALSE(IsDlgItemEnabled(&page_, CORVPS::kLocationDisk));
    EXPECT_EQ(page_.m_nLocationID, CORVPS::kLocationMemory);
}

TEST_F(ProfilePageTest, BrowseThreeFilesThenDownloadSendsEachInTheDialogsOrder) {
    Open();
    PickPrinter("Alpha_1000");
    const QStringList files = {WriteFile("c.icc", Profile("sRGB.icc")),
                               WriteFile("a.icc", Profile("Gray.icc")),
                               WriteFile("b.ICM", Profile("LCMSXYZI.ICM"))};
    ModalHost::SetNextFiles(files);
    Click(CORVPS::kBrowse);
    auto* list = qobject_cast<QComboBox*>(page_.GetDlgItem(CORVPS::kFileList));
    EXPECT_EQ(ListGetCount(list), 3);
    EXPECT_EQ(ListGetText(list, ListGetCurSel(list)), files[1]);  // the first in sort order
    ASSERT_FALSE(ModalHost::Shown().empty());
    EXPECT_EQ(ModalHost::Shown()[0].text, "rgbSource / Simulation (*.icm; *.icc)|*.icm; *.icc||");
    EXPECT_EQ(ModalHost::Shown()[0].initialFile, "*.icc; *.icm");

    Click(CORVPS::kRunButton);
    ASSERT_EQ(fake_.Documents().size(), 6u);
    const char* names[] = {"c.icc", "a.icc", "b.ICM"};
    for (int i = 0; i < 3; ++i) {
        const auto& transfer = fake_.Doc(2 * i + 1);
        const auto& reg = fake_.Doc(2 * i + 2);
        EXPECT_EQ(transfer.printerName, "Alpha_1000");
        EXPECT_EQ(transfer.writes.at(1), TransferCallLine(Location::Disk, names[i]));
        EXPECT_EQ(reg.writes.at(1), RegistrationText(Location::Disk, names[i]));
    }
    EXPECT_EQ(fake_.Doc(1).writes.at(2), EncodeHex(Profile("sRGB.icc").left(1024).toStdString()));
    EXPECT_EQ(BoxTexts().count(OutcomeText(Outcome::Downloaded)), 3);
    EXPECT_EQ(ListGetCount(list), 0);
}

TEST_F(ProfilePageTest, EmptyListStopsTheDownload) {
    Open();
    // Browse cancelled.
    ModalHost::SetNextFiles(std::nullopt);
    Click(CORVPS::kBrowse);
    Click(CORVPS::kRunButton);
    // Profile clicked with files listed: the arrays keep them, the list does not.
    ModalHost::SetNextFiles(QStringList{WriteFile("a.icc", "A"), WriteFile("b.icc", "B")});
    Click(CORVPS::kBrowse);
    Click(CORVPS::kTypeProfile);
    EXPECT_EQ(page_.FilePaths().size(), 2);
    EXPECT_TRUE(IsDlgButtonChecked(&page_, CORVPS::kTypeProfile));
    Click(CORVPS::kRunButton);
    EXPECT_EQ(BoxTexts(), QStringList({"Especifique un archivo a descargar",
                                       "Especifique un archivo a descargar"}));
    EXPECT_TRUE(fake_.Documents().empty());
}

TEST_F(ProfilePageTest, NoMatchingPrinter) {
    fake_ = FakeSpooler();
    fake_.AddPrinter("Office_Laser", "Office Laser PCL");
    Open();
    EXPECT_EQ(BoxTexts(), QStringList({"No se ha podido encontrar el driver de la impresora."}));
    EXPECT_EQ(ModalHost::Shown()[0].style, unsigned{kMbIconWarning});
    EXPECT_EQ(ModalHost::Shown()[0].owner, &page_);
    ModalHost::ClearShown();
    ModalHost::SetNextFiles(QStringList{WriteFile("a.icc", "A")});
    Click(CORVPS::kBrowse);
    Click(CORVPS::kRunButton);
    EXPECT_EQ(BoxTexts(),
              QStringList({"No se ha instalado ningún driver de impresora compatible."}));
    EXPECT_TRUE(fake_.Documents().empty());
}

TEST_F(ProfilePageTest, ChosenFileThatCannotBeOpenedKeepsWhatWasTaken) {
    Open();
    // Chosen, then gone before the list is built (removed by another program).
    const QString gone = dir_.filePath("gone.icc");
    ModalHost::SetNextFiles(QStringList{WriteFile("a.icc", "A"), gone, WriteFile("b.icc", "B")});
    Click(CORVPS::kBrowse);
    auto* list = qobject_cast<QComboBox*>(page_.GetDlgItem(CORVPS::kFileList));
    EXPECT_EQ(ListGetCount(list), 1);
    EXPECT_EQ(ListGetCurSel(list), -1);
    EXPECT_EQ(page_.FilePaths(), QStringList{dir_.filePath("a.icc")});
    EXPECT_EQ(BoxTexts().last(), gone + " was not found.");
}

// Chosen in the file dialog, a "profile" that is no regular file is refused at once with its
// own text: before, a named pipe froze the program for ever in the open, and a link to
// /dev/zero was taken and streamed without end at Download.
TEST_F(ProfilePageTest, ChosenFileThatIsNoRegularFileIsRefusedAtOnce) {
    Open();
    const QString fifo = dir_.filePath("x.icc");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir_.filePath("z.icc");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString folder = dir_.filePath("folder.icc");
    ASSERT_TRUE(QDir().mkdir(folder));
    auto* list = qobject_cast<QComboBox*>(page_.GetDlgItem(CORVPS::kFileList));
    for (const QString& path : {fifo, zero, folder}) {
        ModalHost::ClearShown();
        ModalHost::SetNextFiles(QStringList{WriteFile("a.icc", "A"), path});
        Click(CORVPS::kBrowse);
        ASSERT_EQ(BoxTexts().size(), 1) << path.toStdString();
        EXPECT_EQ(BoxTexts()[0], "No se puede leer " + path +
                                     ": no es un archivo normal, sino una carpeta, una tubería, "
                                     "un dispositivo o un enlace a uno de ellos.");
        EXPECT_EQ(ModalHost::Shown().back().style, unsigned(kMbIconWarning));
        EXPECT_EQ(page_.FilePaths(), QStringList{dir_.filePath("a.icc")});
        EXPECT_EQ(ListGetCount(list), 1);
    }
}

TEST_F(ProfilePageTest, LongNamePromptCancelledSkipsOnlyThatFile) {
    Open();
    PickPrinter("Alpha_1000");
    ModalHost::SetNextFiles(QStringList{
        WriteFile("a_profile_name_far_too_long_for_the_printer.icc", Profile("Gray.icc")),
        WriteFile("short.icc", Profile("sRGB.icc"))});
    Click(CORVPS::kBrowse);
    // The prompt runs its own modal loop: the first event it dispatches answers it.
    int prompts = 0;
    QTimer::singleShot(0, &page_, [&]() {
        CFileNameDlg* prompt = nullptr;
        test::WaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* p = qobject_cast<CFileNameDlg*>(w); p && p->isVisible())
                    prompt = p;
            }
            return prompt != nullptr;
        });
        if (prompt) {
            ++prompts;
            prompt->EndDialog(kIdCancel);
        }
    });
    Click(CORVPS::kRunButton);
    EXPECT_EQ(prompts, 1);
    ASSERT_EQ(fake_.Documents().size(), 2u);
    EXPECT_EQ(fake_.Doc(1).writes.at(1), TransferCallLine(Location::Disk, "short.icc"));
}

TEST_F(ProfilePageTest, DeleteSendsTheTypedNameOrRefusesIt) {
    Open();
    PickPrinter("Alpha_1000");
    Click(CORVPS::kActionDelete);
    for (const char* bad : {"", "a/b.icc", "C:x.icc"}) {
        SetDlgItemText(&page_, CORVPS::kNameField, QString::fromUtf8(bad));
        Click(CORVPS::kRunButton);
    }
    EXPECT_EQ(BoxTexts(), QStringList({"Sírvase especificar un nombre de archivo a eliminar.",
                                       kForbiddenCharactersMessage, kForbiddenCharactersMessage}));
    EXPECT_TRUE(fake_.Documents().empty());

    ModalHost::ClearShown();
    SetDlgItemText(&page_, CORVPS::kNameField, " s(RGB.icc ");
    Click(CORVPS::kRunButton);
    ASSERT_EQ(fake_.Documents().size(), 1u);
    EXPECT_EQ(fake_.Doc(1).Bytes(), DeleteText(Location::Disk, " s(RGB.icc "));
    EXPECT_EQ(BoxTexts(), QStringList({OutcomeText(Outcome::DeleteSent, " s(RGB.icc ")}));
    EXPECT_TRUE(GetDlgItemText(&page_, CORVPS::kNameField).isEmpty());
}

// The user's runtime folder, where the page keeps its locks, in a folder of the test's own
// for as long as it lives.
class RuntimeFolderScope {
public:
    explicit RuntimeFolderScope(const QString& path)
        : had_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")), old_(qgetenv("XDG_RUNTIME_DIR")) {
        QDir().mkpath(path);
        QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
    }
    ~RuntimeFolderScope() {
        if (had_)
            qputenv("XDG_RUNTIME_DIR", old_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

private:
    bool had_;
    QByteArray old_;
};

// Another run of this user (orvanta-cli, another copy of the window) is storing or deleting
// the same name on the same printer: the page waits for it a moment, then says so in a box
// and sends nothing. Another name, or the same name in another folder of the printer, is not
// held up, and once the other run ends while the page waits, the page goes on. Before, both
// runs went and both said they had succeeded.
TEST_F(ProfilePageTest, SameNameOnTheSamePrinterWaitsForTheOtherRun) {
    RuntimeFolderScope runtime(dir_.filePath("run"));
    Open();
    PickPrinter("Alpha_1000");
    page_.SetNameLockWait(50);
    NameLock other;
    ASSERT_EQ(other.Take(StoredNameLockKey("Alpha_1000", Location::Disk, "x.icc"), {}),
              NameLock::kTaken);
    ASSERT_EQ(other.Path().rfind(dir_.filePath("run").toStdString(), 0), 0u) << other.Path();
    const QString busy = NameBusyText("x.icc");
    EXPECT_EQ(busy, QString::fromUtf8("Otra descarga o eliminación de x.icc en esta impresora "
                                      "está en curso. Inténtelo de nuevo cuando termine."));

    ModalHost::SetNextFiles(QStringList{WriteFile("x.icc", Profile("sRGB.icc"))});
    Click(CORVPS::kBrowse);
    Click(CORVPS::kRunButton);
    EXPECT_EQ(BoxTexts(), QStringList{busy});
    EXPECT_EQ(ModalHost::Shown().back().style, unsigned(kMbIconWarning));
    EXPECT_TRUE(fake_.Documents().empty());

    ModalHost::ClearShown();
    Click(CORVPS::kActionDelete);
    SetDlgItemText(&page_, CORVPS::kNameField, "x.icc");
    Click(CORVPS::kRunButton);
    EXPECT_EQ(BoxTexts(), QStringList{busy});
    EXPECT_TRUE(fake_.Documents().empty());

    // Flash keeps its files in another folder of the printer: another file, not held up.
    ModalHost::ClearShown();
    page_.m_nLocationID = CORVPS::kLocationFlash;
    SetDlgItemText(&page_, CORVPS::kNameField, "x.icc");
    Click(CORVPS::kRunButton);
    EXPECT_EQ(BoxTexts(), QStringList{OutcomeText(Outcome::DeleteSent, "x.icc")});
    ASSERT_EQ(fake_.Documents().size(), 1u);
    EXPECT_EQ(fake_.Doc(1).Bytes(), DeleteText(Location::Flash, "x.icc"));

    // The other run ends while the page waits for it.
    ModalHost::ClearShown();
    Click(CORVPS::kActionDownload);
    page_.m_nLocationID = CORVPS::kLocationDisk;
    page_.SetNameLockWait(60000);
    QTimer::singleShot(100, &page_, [&] { other.Release(); });
    ModalHost::SetNextFiles(QStringList{WriteFile("x.icc", Profile("sRGB.icc"))});
    Click(CORVPS::kBrowse);
    Click(CORVPS::kRunButton);
    EXPECT_FALSE(other.IsHeld());
    EXPECT_EQ(BoxTexts(), QStringList{OutcomeText(Outcome::Downloaded)});
    ASSERT_EQ(fake_.Documents().size(), 3u);
    EXPECT_EQ(fake_.Doc(2).writes.at(1), TransferCallLine(Location::Disk, "x.icc"));
}

// Each listed file carries its profile facts as its tooltip; the closed list shows those of
// the file it shows.
TEST_F(ProfilePageTest, FileListToolTipsTellTheProfile) {
    Open();
    const QString srgb = WriteFile("a-srgb.icc", Profile("sRGB.icc"));
    const QString png = WriteFile("b-picture.icc", Picture());
    ModalHost::SetNextFiles(QStringList{srgb, png});
    Click(CORVPS::kBrowse);
    auto* list = qobject_cast<QComboBox*>(page_.GetDlgItem(CORVPS::kFileList));
    ASSERT_EQ(ListGetCount(list), 2);
    const QString srgbFacts =
        QString::fromUtf8("Descripción: sRGB\nClase: pantalla (mntr)\nEspacio de color: RGB");
    EXPECT_EQ(list->itemData(0, Qt::ToolTipRole).toString(), srgbFacts);
    EXPECT_EQ(
        list->itemData(1, Qt::ToolTipRole).toString(),
        QString::fromUtf8("No es un perfil ICC válido: LittleCMS no lo reconoce como perfil ICC"));
    EXPECT_EQ(list->toolTip(), srgbFacts);
    ListSetCurSel(list, 1);
    EXPECT_TRUE(list->toolTip().startsWith("No es un perfil ICC"));
    ListResetContent(list);
    EXPECT_EQ(list->toolTip(), "");

    // The description in the user's language where the profile has one, else English.
    const QString multilingual = WriteFile(
        "multilingual.icc", ReadAll(ORVANTA_SOURCE_DIR "/fuzz/corpus/icc/srgb-v4-multilingual"));
    const std::pair<const char*, const char*> languages[] = {
        {"es_MX", "Perfil de prueba Amanecer"},
        {"de_DE", "Sonnenaufgang"},
        {"fr_FR", "Sunrise test profile"},
    };
    for (const auto& [locale, description] : languages) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        ModalHost::SetNextFiles(QStringList{multilingual});
        Click(CORVPS::kBrowse);
        EXPECT_TRUE(list->toolTip().startsWith(QString::fromUtf8("Descripción: ") +
                                               QString::fromUtf8(description) + "\n"))
            << locale << ": " << list->toolTip().toStdString();
    }
    QLocale::setDefault(QLocale::system());
}

// A file that is no profile is asked about before it is sent: No skips only that file, Sí
// sends it with exactly the bytes it always had. Valid profiles raise no box.
TEST_F(ProfilePageTest, NotAProfileIsAskedAboutAndSentOnlyOnYes) {
    Open();
    PickPrinter("Alpha_1000");
    const QByteArray png = Picture();
    const QString picture = WriteFile("picture.icc", png);
    const QString before = WriteFile("a.icc", Profile("sRGB.icc"));
    const QString after = WriteFile("z.icc", Profile("Gray.icc"));
    const QString warning = QString::fromUtf8(
        "El archivo picture.icc no es un perfil ICC válido. ¿Descargarlo de todos modos?");

    for (int answer : {kIdNo, kIdYes}) {
        const std::size_t documentsBefore = fake_.Documents().size();
        ModalHost::ClearShown();
        ModalHost::SetNextFiles(QStringList{before, picture, after});
        Click(CORVPS::kBrowse);
        ModalHost::SetObserver([&](const ShownModal& m) {
            if (m.text == warning) {
                ModalHost::SetNextAnswer(answer);
            }
        });
        Click(CORVPS::kRunButton);

        const QString ok = OutcomeText(Outcome::Downloaded);
        const QStringList expectedBoxes =
            answer == kIdYes ? QStringList{ok, warning, ok, ok} : QStringList{ok, warning, ok};
        EXPECT_EQ(BoxTexts(), expectedBoxes);
        const ShownModal& box = ModalHost::Shown().at(2);
        EXPECT_EQ(box.style, unsigned{kMbYesNo | kMbIconWarning | kMbDefButton2});
        EXPECT_EQ(box.owner, &page_);

        std::vector<std::string> sent;
        for (std::size_t i = documentsBefore; i < fake_.Documents().size(); ++i) {
            sent.push_back(fake_.Documents()[i].Bytes());
        }
        const auto transfer = [](const char* name, const QByteArray& bytes) {
            return std::string(TransferHeader()) + TransferCallLine(Location::Disk, name) +
                   EncodeHex(bytes.toStdString()) + std::string(TransferTrailer());
        };
        std::vector<std::string> expected = {transfer("a.icc", Profile("sRGB.icc"))};
        if (answer == kIdYes) {
            expected.push_back(transfer("picture.icc", png));
        }
        expected.push_back(transfer("z.icc", Profile("Gray.icc")));
        ASSERT_EQ(sent.size(), 2 * expected.size()) << "answer " << answer;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(sent[2 * i], expected[i]) << "answer " << answer << ", file " << i;
        }
    }
}

// Closes the page's window from the spooler's thread, as the user would while a job runs,
// and waits until the window has taken the request.
void CloseFromWorker(QWidget* window) {
    std::atomic<bool> asked{false};
    QMetaObject::invokeMethod(window, [window, &asked] {
        window->close();
        asked = true;
    });
    for (int i = 0; i < 10000 && !asked; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Closing the window while a transfer is written: the unfinished job is thrown away, nothing
// more is sent or said, and the window closes once the job has ended.
TEST_F(ProfilePageTest, ClosingDuringATransferThrowsItAwayThenCloses) {
    Open();
    PickPrinter("Alpha_1000");
    // Larger than its chunks, so the transfer takes many writes; no profile, so the user is
    // asked first.
    ModalHost::SetNextFiles(QStringList{WriteFile("a.icc", QByteArray(100 * 1024, 'a')),
                                        WriteFile("b.icc", Profile("sRGB.icc"))});
    Click(CORVPS::kBrowse);
    ModalHost::ClearShown();
    ModalHost::SetNextAnswer(kIdYes);
    fake_.SetCallHook([&](FakeSpooler::Call call, int n) {
        if (call == FakeSpooler::Call::WritePrinter && n == 10)
            CloseFromWorker(&page_);
    });
    Click(CORVPS::kRunButton);
    ASSERT_EQ(fake_.Documents().size(), 1u);
    EXPECT_TRUE(fake_.Doc(1).aborted);
    // Nothing after the question about the file's contents.
    EXPECT_EQ(BoxTexts(), QStringList{QString::fromUtf8(
                              "El archivo a.icc no es un perfil ICC válido. ¿Descargarlo de "
                              "todos modos?")});
    EXPECT_EQ(fake_.OpenHandles(), 0);
    EXPECT_TRUE(test::WaitFor([&] { return !page_.isVisible(); }));
}

// A job the spooler already has is seen through, with its registration, before the window
// closes; the next file is not sent.
TEST_F(ProfilePageTest, ClosingWhileAJobIsWatchedSeesItThrough) {
    Open();
    PickPrinter("Alpha_1000");
    ModalHost::SetNextFiles(QStringList{WriteFile("a.icc", Profile("sRGB.icc")),
                                        WriteFile("b.icc", Profile("Gray.icc"))});
    Click(CORVPS::kBrowse);
    ModalHost::ClearShown();
    fake_.SetJobStatuses(1, {0, 0, 0});
    fake_.SetFetchHook([&](std::uint32_t, int fetch) {
        if (fetch == 1)
            CloseFromWorker(&page_);
    });
    Click(CORVPS::kRunButton);
    ASSERT_EQ(fake_.Documents().size(), 2u);
    EXPECT_TRUE(fake_.Doc(1).ended);
    EXPECT_FALSE(fake_.Doc(1).deleted);
    EXPECT_EQ(BoxTexts(), QStringList{OutcomeText(Outcome::Downloaded)});
    EXPECT_TRUE(test::WaitFor([&] { return !page_.isVisible(); }));
}

}  // namespace
}  // namespace orv
