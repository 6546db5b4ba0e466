/*
 * Gives Qt an accessibility factory that takes over the drop-down lists carrying a "labelId"
 * property. For such a list, LabelledComboBox reports the current text as name and value. It looks
 * up the label by that ID among the list's siblings and adds it as a Label relation. It exposes
 * the popup view as its only child and reports expanded or collapsed from the popup's visibility.
 * Show-menu and press both toggle the popup. InstallAccessibleControls registers the factory
 * through a static initialiser, so repeated calls install it once.
 */
#include "ui/AccessibleControls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>

namespace orv {
namespace {

class LabelledComboBox : public QAccessibleWidget {
public:
    explicit LabelledComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }

    // The static text or group box that names the list in its window.
    QWidget* Label() const {
        QWidget* parent = widget()->parentWidget();
        // BuildControls sets this property to the label's ID, and child controls are named by
        // their decimal ID. An invalid property would read as 0, but Factory only builds this
        // class when the property is valid.
        const QVariant id = widget()->property("labelId");
        return parent ? parent->findChild<QWidget*>(QString::number(id.toInt()),
                                                    Qt::FindDirectChildrenOnly)
                      : nullptr;
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
            case QAccessible::Value:
                return Combo()->currentText();
            default:
                return QAccessibleWidget::text(t);
        }
    }

    // Qt's own relations hold a QLabel whose buddy the list is; a group box beside the list
    // is added here.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        QWidget* label = Label();
        const auto* staticText = qobject_cast<QLabel*>(label);
        // A QLabel that already has this list as its buddy is left out, since Qt's own relations
        // already list it; adding it here would list it twice.
        if ((match & QAccessible::Label) && label &&
            !(staticText && staticText->buddy() == widget())) {
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label)) {
                found.append({iface, QAccessible::Label});
            }
        }
        return found;
    }

    // The list that drops down is the one child, as for Qt's own lists.
    int childCount() const override { return 1; }
    // Only index 0 answers, with the popup view; every other index gives null, and indexOfChild
    // gives -1 for anything but that view.
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(Combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == Combo()->view() ? 0 : -1;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // Expanded follows the popup view's visibility, so a list closed by any means reads as
        // collapsed at once.
        s.expanded = Combo()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& actionName) override {
        // Both actions toggle: on an open list they close it, on a closed one they open it. Other
        // actions go to the base class.
        if (actionName == showMenuAction() || actionName == pressAction()) {
            if (Combo()->view()->isVisible()) {
                Combo()->hidePopup();
            } else {
                Combo()->showPopup();
            }
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Returning null for every other class or for lists without a label ID leaves those objects to
// Qt's own interfaces.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String("QComboBox") && object->property("labelId").isValid()) {
        return new LabelledComboBox(static_cast<QComboBox*>(object));
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleControls() {
    // A function-local static is initialised once, even across threads, so the factory is never
    // installed twice.
    static const bool installed = (QAccessible::installFactory(&Factory), true);
    (void)installed;
}

}  // namespace orv
