#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "core/MessageStyle.h"

class QWidget;

namespace orv {

// What a modal window showed, recorded for tests.
struct ShownModal {
    enum Kind { MessageBox, FileOpen };
    Kind kind = MessageBox;
    QString text;        // message text, or the file dialog's filter
    QString caption;     // window title
    unsigned style = 0;  // message box style; 0 for the file dialog
    QWidget* owner = nullptr;
    QString ownerName;  // objectName of the owner, "" when none
    QString initialFile;
};

// The one place through which the program opens message boxes and the file-open dialog.
// Tests queue answers in advance and read back what was shown; with no queued answer the
// real window is shown (and, in scripted mode, a default answer is taken instead).
class ModalHost {
public:
    // A modal message box with the caption "Orvanta"; returns the button pressed.
    static int MessageBox(QWidget* owner, const QString& text, unsigned style);
    // The file-open dialog with multiple selection. Returns the chosen full paths in the
    // dialog's order, or nothing on Cancel.
    static std::optional<QStringList> GetOpenFileNames(QWidget* owner, const QString& filter,
                                                       const QString& initialFile);

    // Closes a message box that is open on screen as if its Cancel (or OK) was pressed.
    static void DismissOpenMessageBox();

    // --- test hooks ---
    // Queue the answer of the next message box (kIdOk, kIdCancel, kIdRetry, kIdYes, kIdNo).
    static void SetNextAnswer(int answer);
    // Queue the answer of the next file dialog: the files, or nothing for Cancel.
    static void SetNextFiles(std::optional<QStringList> files);
    // When scripted, a modal window without a queued answer is not shown: message boxes
    // answer OK (Cancel for Retry/Cancel boxes, the default button for Yes/No boxes) and file
    // dialogs Cancel.
    static void SetScripted(bool scripted);
    static bool IsScripted();
    // Called (if set) each time a modal window would open, before the answer is taken; a
    // test may queue answers from it.
    static void SetObserver(std::function<void(const ShownModal&)> observer);
    static const std::vector<ShownModal>& Shown();
    static void ClearShown();
    static void Reset();  // clears answers, records, observer, scripted mode
};

}  // namespace orv
