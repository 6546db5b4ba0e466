/*
 * Runs the end-to-end script. StartTestDriverFromEnvironment reads the file on a single-shot timer
 * and hands each line to RunCommand, in order. RunCommand waits for the profile page's printer
 * list, then splits the line into a command word, a numeric control id and trailing text. It then
 * acts on the main window's current tab page, or queues answers for the modal host. prompt and
 * cancelar leave polling timers that act from whatever event loop is running when their window
 * appears, so they must come before the command that opens that window.
 */
#include "support/TestDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include "gui/CFileNameDlg.h"
#include "gui/CORVPS.h"
#include "support/GuiWait.h"
#include "support/ModalLog.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

void AppendLog(const QString& line) {
    test::AppendToModalLog(line.toUtf8().constData());
}

// Answers the next prompt that opens (a dialog of template 137) once it is on screen.
void AnswerNextPrompt(const QString& answer) {
    // Polls every 20 ms, and stops and deletes itself only on a visible dialog whose object name
    // is the template id in decimal. Until one appears it keeps polling, so each prompt command
    // answers exactly one later prompt.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* prompt = qobject_cast<QDialog*>(w);
            if (!prompt || !prompt->isVisible() ||
                w->objectName() != QString::number(CFileNameDlg::kTemplateId)) {
                continue;
            }
            timer->stop();
            timer->deleteLater();
            // The word cancel is taken as the action, so a name spelt cancel cannot be typed.
            if (answer == QLatin1String("cancel")) {
                prompt->reject();
            } else {
                SetDlgItemText(prompt, CFileNameDlg::kNameField, answer);
                // When no OK button is found, the name stays typed and the prompt stays open.
                if (auto* ok = qobject_cast<QAbstractButton*>(
                        GetDlgItem(prompt, CFileNameDlg::kOkButton))) {
                    ok->click();
                }
            }
            return;
        }
    });
    timer->start(20);
}

QWidget* CurrentPage() {
    QWidget* main = GetMainWindow();
    auto* tabs = main ? main->findChild<QTabWidget*>() : nullptr;
    return tabs ? tabs->currentWidget() : nullptr;
}

void RunCommand(const QString& line) {
    // As a user would, each command waits until the profile page shows its printers.
    if (auto* profiles = qobject_cast<CORVPS*>(CurrentPage())) {
        test::WaitFor([profiles] { return !profiles->PrinterListLoading(); },
                      std::chrono::seconds(30));
    }
    // Example: "set 1001 two words" gives command set, rest "1001 two words", id 1001 and text
    // "two words". When the first word is not a number, such as a file path, toInt gives id 0.
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    const int id = rest.section(QLatin1Char(' '), 0, 0).toInt();
    const QString text = rest.section(QLatin1Char(' '), 1);
    QWidget* page = CurrentPage();
    // Null unless the main window is a QDialog; when it is null, ok and cancel do nothing.
    auto* dialog = qobject_cast<QDialog*>(GetMainWindow());
    if (command == QLatin1String("tab")) {
        if (auto* tabs = GetMainWindow()->findChild<QTabWidget*>()) {
            tabs->setCurrentIndex(rest.toInt());
        }
    } else if (command == QLatin1String("click")) {
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(page, id))) {
            button->click();
        }
    } else if (command == QLatin1String("set")) {
        SetDlgItemText(page, id, text);
    } else if (command == QLatin1String("select")) {
        if (auto* list = qobject_cast<QComboBox*>(GetDlgItem(page, id))) {
            ListSetCurSel(list, ListFindStringExact(list, -1, text));
            // Qt does not emit activated when the selection changes from code, so it is emitted
            // here to run the handlers a user's pick would run.
            emit list->activated(list->currentIndex());
        }
    } else if (command == QLatin1String("files")) {
        // The whole rest is split, so paths may hold spaces but not '|'.
        ModalHost::SetNextFiles(rest.split(QLatin1Char('|')));
    } else if (command == QLatin1String("nofiles")) {
        ModalHost::SetNextFiles(std::nullopt);
    } else if (command == QLatin1String("answer")) {
        // Any other word, ok included, answers OK.
        ModalHost::SetNextAnswer(rest == QLatin1String("cancel")  ? kIdCancel
                                 : rest == QLatin1String("retry") ? kIdRetry
                                 : rest == QLatin1String("yes")   ? kIdYes
                                 : rest == QLatin1String("no")    ? kIdNo
                                                                  : kIdOk);
    } else if (command == QLatin1String("prompt")) {
        AnswerNextPrompt(rest);
    } else if (command == QLatin1String("cancelar")) {
        // Pressed as soon as a progress window is up.
        auto* timer = new QTimer(qApp);
        // Parented to qApp and polled every 5 ms until PressCancelar reports a press.
        QObject::connect(timer, &QTimer::timeout, timer, [timer] {
            if (test::PressCancelar()) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(5);
    } else if (command == QLatin1String("dump")) {
        AppendLog(QStringLiteral("text %1|%2").arg(id).arg(GetDlgItemText(page, id)));
    } else if (command == QLatin1String("waitfor")) {
        // Until the test has done something outside (the file appears), at most 30 s.
        QDeadlineTimer deadline(30000);
        // Processing events between sleeps keeps the window live while waiting. When the deadline
        // passes, the loop just ends and the next command runs.
        while (!QFileInfo::exists(rest) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
    } else if (command == QLatin1String("ok") && dialog) {
        dialog->accept();
    } else if (command == QLatin1String("cancel") && dialog) {
        dialog->reject();
    }
}

}  // namespace

void StartTestDriverFromEnvironment() {
    const QByteArray path = qgetenv("ORVANTA_TEST_SCRIPT");
    if (path.isEmpty()) {
        return;
    }
    // A timer, not a posted call: the script waits in nested event loops, and those deliver
    // posted calls (the printer list, the channel's boxes) only outside a posted call.
    QTimer::singleShot(1, [path]() {
        QFile script(QString::fromLocal8Bit(path));
        if (!script.open(QIODevice::ReadOnly)) {
            return;
        }
        const QStringList lines = QString::fromUtf8(script.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            // Blank lines are found after trimming, but a comment's '#' must be the very first
            // character.
            if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('#'))) {
                RunCommand(line);
            }
        }
    });
}

}  // namespace orv
