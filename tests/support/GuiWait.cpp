/*
 * Helpers for GUI tests. One waits for a condition by pumping the Qt event loop in 5 ms slices
 * with 1 ms sleeps. One runs code on the application's thread. One clicks the cancel button of the
 * visible progress window.
 */
#include "support/GuiWait.h"

#include <QApplication>
#include <QPushButton>
#include <QThread>

#include "gui/CProgressDlg.h"

namespace orv::test {

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        // The condition is tested before the deadline, so one that holds at the last look still
        // counts.
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void OnWindowThread(const std::function<void()>& call) {
    if (QThread::currentThread() == qApp->thread()) {
        call();
    } else {
        // BlockingQueuedConnection makes the caller wait until the call has run. Calling directly
        // on the application thread avoids blocking that thread on itself.
        QMetaObject::invokeMethod(qApp, call, Qt::BlockingQueuedConnection);
    }
}

bool PressCancelar() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* progress = qobject_cast<CProgressDlg*>(window);
            progress && progress->isVisible()) {
            // If the item is not a QPushButton, the search goes on through the other top-level
            // windows.
            if (auto* button = qobject_cast<QPushButton*>(
                    progress->GetDlgItem(CProgressDlg::kCancelButtonId))) {
                button->click();
                return true;
            }
        }
    }
    return false;
}

}  // namespace orv::test
