#include "ui/Controls.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "ui/AccessibleControls.h"
#include "ui/DialogTemplate.h"

namespace orv {
namespace {

QPointer<QWidget>& MainWindowSlot() {
    static QPointer<QWidget> mainWindow;
    return mainWindow;
}

// Set while the program itself checks or clears radio buttons: only the user's changes are
// commands to the dialog.
int g_programmaticChecks = 0;

struct ProgrammaticCheck {
    ProgrammaticCheck() { ++g_programmaticChecks; }
    ~ProgrammaticCheck() { --g_programmaticChecks; }
};

// The radio buttons of one group of a template. The group is exclusive, so a checked
// button is cleared by the group whichever way the user checks another (mouse, keyboard,
// accessibility action), and the user cannot clear a checked button.
QButtonGroup* RadioGroup(QWidget* parent, const QString& name) {
    const QString objectName = QStringLiteral("radioGroup:") + name;
    auto* group = parent->findChild<QButtonGroup*>(objectName, Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QButtonGroup(parent);
        group->setObjectName(objectName);
        group->setExclusive(true);
    }
    return group;
}

// Sets a button's state as the program decides it, also clearing the checked button of an
// exclusive group.
void SetButtonChecked(QAbstractButton* button, bool checked) {
    ProgrammaticCheck programmatic;
    QButtonGroup* group = button->group();
    const bool exclusive = group && group->exclusive() && !checked;
    if (exclusive) {
        group->setExclusive(false);
    }
    button->setChecked(checked);
    if (exclusive) {
        group->setExclusive(true);
    }
}

// The label a screen reader announces for a control that shows no text of its own (a list,
// an edit field): the last static text before it in the template within the same group box,
// else the title of the group box around it. 0 when there is none.
int LabelIdFor(const DialogTemplate& tmpl, const ControlTemplate& control) {
    // A template's list height is its dropped-down height: a control belongs to the group
    // box around its top left corner.
    auto contains = [](const QRect& outer, const QRect& inner) {
        return outer.contains(inner.topLeft());
    };
    int groupId = 0;
    QRect groupRect;
    for (const ControlTemplate& c : tmpl.controls) {
        if (c.kind == QLatin1String("groupbox") && contains(c.rect, control.rect) &&
            (groupId == 0 || contains(groupRect, c.rect))) {
            groupId = c.id;
            groupRect = c.rect;
        }
    }
    int labelId = 0;
    for (const ControlTemplate& c : tmpl.controls) {
        if (&c == &control) {
            break;
        }
        if (c.kind == QLatin1String("static") && (groupId == 0 || contains(groupRect, c.rect))) {
            labelId = c.id;
        }
    }
    return labelId != 0 ? labelId : groupId;
}

// Fields named by a label follow its text, also when the program sets it later. A list is
// named by its chosen item and reaches its label through the labelled-by relation
// (ui/AccessibleControls).
void UpdateAccessibleNames(QWidget* dialog, int labelId, const QString& text) {
    for (QWidget* w : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->property("labelId").toInt() == labelId && !qobject_cast<QComboBox*>(w)) {
            w->setAccessibleName(text);
        }
    }
}

QWidget* CreateControl(QWidget* parent, const ControlTemplate& c) {
    QWidget* w = nullptr;
    if (c.kind == QLatin1String("static")) {
        auto* label = new QLabel(c.text, parent);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment((c.Has("center") ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        w = label;
    } else if (c.kind == QLatin1String("bitmap")) {
        auto* label = new QLabel(parent);
        label->setPixmap(QPixmap(c.image));
        label->setScaledContents(true);
        if (c.Has("sunken") || c.Has("border")) {
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        }
        w = label;
    } else if (c.kind == QLatin1String("edit")) {
        auto* edit = new QLineEdit(c.text, parent);
        w = edit;
    } else if (c.kind == QLatin1String("button") || c.kind == QLatin1String("defbutton")) {
        auto* button = new QPushButton(c.text, parent);
        button->setAutoDefault(false);
        button->setDefault(c.kind == QLatin1String("defbutton"));
        w = button;
    } else if (c.kind == QLatin1String("radio")) {
        // Auto-exclusive (the default) is what makes it a radio button to screen readers;
        // its group decides which buttons clear each other.
        auto* radio = new QRadioButton(c.text, parent);
        RadioGroup(parent, c.radioGroup)->addButton(radio, c.id);
        if (!c.Has("auto")) {
            // A plain radio button keeps its state when the user acts on it; its owner
            // checks it.
            QObject::connect(radio, &QAbstractButton::toggled, radio, [radio](bool checked) {
                if (g_programmaticChecks == 0) {
                    SetButtonChecked(radio, !checked);
                }
            });
        }
        w = radio;
    } else if (c.kind == QLatin1String("groupbox")) {
        auto* group = new QGroupBox(c.text, parent);
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        w = group;
    } else if (c.kind == QLatin1String("combo")) {
        auto* combo = new QComboBox(parent);
        combo->setEditable(false);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // The list's accessible name is its chosen item: screen readers hear each change.
        QObject::connect(combo, &QComboBox::currentTextChanged, combo, [combo] {
            QAccessibleEvent event(combo, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        });
        w = combo;
    } else if (c.kind == QLatin1String("progress")) {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        w = bar;
    } else {
        w = new QWidget(parent);
    }
    w->setObjectName(QString::number(c.id));
    w->setFocusPolicy(
        c.Has("tabstop") || c.kind == QLatin1String("edit") || c.kind == QLatin1String("combo") ||
                c.kind.endsWith(QLatin1String("button")) || c.kind == QLatin1String("radio")
            ? Qt::StrongFocus
            : Qt::NoFocus);
    if (c.Has("disabled")) {
        w->setEnabled(false);
    }
    // Controls appear with their window, also when it is already on screen.
    w->setVisible(!c.Has("hidden"));
    return w;
}

}  // namespace

QSize BuildControls(QWidget* parent, const DialogTemplate& tmpl) {
    InstallAccessibleControls();
    QFont font = DialogFont(tmpl);
    parent->setFont(font);
    QSize base = DialogBaseUnits(font);
    for (const ControlTemplate& c : tmpl.controls) {
        QWidget* w = CreateControl(parent, c);
        if (c.kind == QLatin1String("combo") || c.kind == QLatin1String("edit")) {
            if (int labelId = LabelIdFor(tmpl, c)) {
                w->setProperty("labelId", labelId);
                // A static text is the buddy of the first control it names (the
                // labelled-by relation, and its mnemonic's target).
                auto* label = qobject_cast<QLabel*>(GetDlgItem(parent, labelId));
                if (label && !label->buddy()) {
                    label->setBuddy(w);
                }
            }
        }
        QRect rect = DialogUnitsToPixels(c.rect, base);
        if (c.kind == QLatin1String("combo")) {
            // The template's height is the dropped-down list; the closed box is one line.
            rect.setHeight(
                std::max(w->sizeHint().height(), DialogUnitsToPixels(QSize(0, 12), base).height()));
        }
        w->setGeometry(rect);
    }
    for (const ControlTemplate& c : tmpl.controls) {
        if (c.kind == QLatin1String("static") || c.kind == QLatin1String("groupbox")) {
            UpdateAccessibleNames(parent, c.id, c.text);
        }
    }
    return DialogUnitsToPixels(tmpl.size, base);
}

QWidget* GetDlgItem(const QWidget* dialog, int id) {
    if (!dialog) {
        return nullptr;
    }
    return dialog->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

bool SetDlgItemText(QWidget* dialog, int id, const QString& text) {
    QWidget* w = GetDlgItem(dialog, id);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
        UpdateAccessibleNames(dialog, id, text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(text);
        UpdateAccessibleNames(dialog, id, text);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        int index = combo->findText(text, Qt::MatchFixedString);
        combo->setCurrentIndex(index);
    } else {
        return false;
    }
    return true;
}

QString GetDlgItemText(const QWidget* dialog, int id) {
    QWidget* w = GetDlgItem(dialog, id);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return button->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        return edit->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        return group->title();
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return combo->currentText();
    }
    return QString();
}

void EnableDlgItem(QWidget* dialog, int id, bool enable) {
    if (QWidget* w = GetDlgItem(dialog, id)) {
        w->setEnabled(enable);
    }
}

bool IsDlgItemEnabled(const QWidget* dialog, int id) {
    QWidget* w = GetDlgItem(dialog, id);
    // The control's own state, as the window system keeps it per window: a control counts as
    // enabled even while its dialog is disabled.
    return w && !w->testAttribute(Qt::WA_ForceDisabled);
}

void ShowDlgItem(QWidget* dialog, int id, bool show) {
    if (QWidget* w = GetDlgItem(dialog, id)) {
        w->setVisible(show);
    }
}

bool IsDlgItemVisible(const QWidget* dialog, int id) {
    QWidget* w = GetDlgItem(dialog, id);
    return w && !w->isHidden();
}

void CheckRadioButton(QWidget* dialog, int first, int last, int check) {
    for (int id = first; id <= last; ++id) {
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(dialog, id))) {
            if (id != check) {
                SetButtonChecked(button, false);
            }
        }
    }
    if (check >= first && check <= last) {
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(dialog, check))) {
            SetButtonChecked(button, true);
        }
    }
}

void OnButtonCommand(QWidget* dialog, int id, QObject* context, std::function<void()> handler) {
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(dialog, id));
    if (!button) {
        return;
    }
    if (!qobject_cast<QRadioButton*>(button)) {
        QObject::connect(button, &QAbstractButton::clicked, context, handler);
        return;
    }
    // A radio button commands when the user checks it, however that is done, and when the
    // user clicks it while it is already checked. A click that checks it commands once.
    auto handled = std::make_shared<bool>(false);
    QObject::connect(button, &QAbstractButton::pressed, context, [handled]() { *handled = false; });
    QObject::connect(button, &QAbstractButton::toggled, context, [handled, handler](bool on) {
        if (on && g_programmaticChecks == 0) {
            *handled = true;
            handler();
        }
    });
    QObject::connect(button, &QAbstractButton::clicked, context, [handled, handler]() {
        if (!*handled) {
            handler();
        }
        *handled = false;
    });
}

bool IsDlgButtonChecked(const QWidget* dialog, int id) {
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(dialog, id));
    return button && button->isChecked();
}

void SetDlgItemFocus(QWidget* dialog, int id) {
    if (QWidget* w = GetDlgItem(dialog, id)) {
        w->setFocus(Qt::OtherFocusReason);
    }
}

QRect GetWindowRect(const QWidget* window) {
    if (!window) {
        return QRect();
    }
    if (window->isWindow()) {
        return window->frameGeometry();
    }
    return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
}

QRect ScreenToClient(const QWidget* parent, const QRect& screen) {
    return QRect(parent->mapFromGlobal(screen.topLeft()), screen.size());
}

void MoveWindow(QWidget* window, const QRect& rect, bool repaint) {
    if (!window) {
        return;
    }
    if (window->isWindow()) {
        window->move(rect.topLeft());
        window->resize(rect.size());
    } else {
        window->setGeometry(rect);
    }
    if (repaint) {
        window->update();
    }
}

void EnableWindow(QWidget* window, bool enable) {
    if (window) {
        window->setEnabled(enable);
    }
}

bool IsWindowEnabled(const QWidget* window) {
    return window && window->isEnabled();
}

QWidget* GetTopLevelParent(QWidget* window) {
    return window ? window->window() : nullptr;
}

QWidget* GetLastActivePopup(QWidget* window) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal : window;
}

void SetMainWindow(QWidget* window) {
    MainWindowSlot() = window;
}
QWidget* GetMainWindow() {
    return MainWindowSlot().data();
}

void PumpMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ListResetContent(QComboBox* list) {
    list->clear();
}

int ListAddString(QComboBox* list, const QString& text) {
    // Sorted lists place an item after every item that compares less or equal, ignoring case.
    int pos = 0;
    while (pos < list->count() &&
           QString::compare(list->itemText(pos), text, Qt::CaseInsensitive) <= 0) {
        ++pos;
    }
    QSignalBlocker block(list);
    bool wasEmpty = list->count() == 0;
    list->insertItem(pos, text);
    if (wasEmpty) {
        list->setCurrentIndex(-1);  // adding never selects, as in the original list
    }
    return pos;
}

int ListGetCount(const QComboBox* list) {
    return list->count();
}
int ListGetCurSel(const QComboBox* list) {
    return list->currentIndex();
}

QString ListGetText(const QComboBox* list, int index) {
    return index >= 0 && index < list->count() ? list->itemText(index) : QString();
}

int ListFindStringExact(const QComboBox* list, int start, const QString& text) {
    int count = list->count();
    for (int n = 1; n <= count; ++n) {
        int index = (start + n) % count;
        if (index < 0) {
            index += count;
        }
        if (QString::compare(list->itemText(index), text, Qt::CaseInsensitive) == 0) {
            return index;
        }
    }
    return -1;
}

int ListSetCurSel(QComboBox* list, int index) {
    if (index < -1 || index >= list->count()) {
        list->setCurrentIndex(-1);
        return -1;
    }
    list->setCurrentIndex(index);
    return index;
}

void EditSetSel(QLineEdit* edit, int start, int end) {
    int length = edit->text().length();
    if (end < 0 || end > length) {
        end = length;
    }
    if (start < 0) {
        edit->deselect();
        return;
    }
    start = std::min(start, length);
    edit->setSelection(start, end - start);
}

void EditScrollCaret(QLineEdit* edit) {
    // QLineEdit keeps its caret in view on every change; moving it to where it already is
    // makes that explicit after a programmatic selection.
    edit->update();
}

}  // namespace orv
