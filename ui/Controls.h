#pragma once

#include <QRect>
#include <QString>
#include <functional>

class QComboBox;
class QLineEdit;
class QObject;
class QWidget;

namespace orv {

struct DialogTemplate;

// Creates the controls of a template as children of `parent`, each named by its numeric ID,
// placed in pixels from dialog units with the template font's base units. Returns the
// client size in pixels.
QSize BuildControls(QWidget* parent, const DialogTemplate& tmpl);

// --- controls by ID ---
QWidget* GetDlgItem(const QWidget* dialog, int id);
bool SetDlgItemText(QWidget* dialog, int id, const QString& text);
QString GetDlgItemText(const QWidget* dialog, int id);
void EnableDlgItem(QWidget* dialog, int id, bool enable);
bool IsDlgItemEnabled(const QWidget* dialog, int id);
void ShowDlgItem(QWidget* dialog, int id, bool show);
bool IsDlgItemVisible(const QWidget* dialog, int id);
// Checks `check` and clears every other radio button whose ID lies in first..last.
void CheckRadioButton(QWidget* dialog, int first, int last, int check);
bool IsDlgButtonChecked(const QWidget* dialog, int id);
// Calls `handler` (while `context` lives) each time the user acts on button `id`: a click of
// a push button; for a radio button, any change that checks it (mouse, keyboard, an
// accessibility action) and a click on it while it is checked. The program's own
// CheckRadioButton calls are no command.
void OnButtonCommand(QWidget* dialog, int id, QObject* context, std::function<void()> handler);
void SetDlgItemFocus(QWidget* dialog, int id);

// --- windows ---
QRect GetWindowRect(const QWidget* window);  // screen pixels
QRect ScreenToClient(const QWidget* parent, const QRect& screen);
void MoveWindow(QWidget* window, const QRect& rect, bool repaint);
void EnableWindow(QWidget* window, bool enable);
bool IsWindowEnabled(const QWidget* window);
QWidget* GetTopLevelParent(QWidget* window);
QWidget* GetLastActivePopup(QWidget* window);
void SetMainWindow(QWidget* window);
QWidget* GetMainWindow();
// Takes every queued window message of the thread without waiting and dispatches it.
void PumpMessages();

// --- sorted drop-down list ---
void ListResetContent(QComboBox* list);
int ListAddString(QComboBox* list, const QString& text);  // the position it was sorted to
int ListGetCount(const QComboBox* list);
int ListGetCurSel(const QComboBox* list);  // -1 when none
QString ListGetText(const QComboBox* list, int index);
// Exact match ignoring case, searched from the item after `start` round to `start`
// (-1 searches from the top). Returns -1 when no item matches.
int ListFindStringExact(const QComboBox* list, int start, const QString& text);
int ListSetCurSel(QComboBox* list, int index);

// --- edit field ---
// Selects characters start..end; start 0 and end -1 select everything.
void EditSetSel(QLineEdit* edit, int start, int end);
void EditScrollCaret(QLineEdit* edit);

}  // namespace orv
