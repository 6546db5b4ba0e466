/*
 * Answers message boxes and file-open requests through one process-wide state. Each request is
 * first recorded and passed to the observer. It then takes the front entry of its own queue,
 * message answers and file answers being kept apart, or a default answer when scripted, or else a
 * real Qt dialog. OpenBox tracks the real message box that is running, so that
 * DismissOpenMessageBox can reject it.
 */
#include "ui/ModalHost.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "ui/FileOpenDialog.h"

namespace orv {
namespace {

// `answers` and `files` are consumed front first, one entry per request. `shown` keeps every
// request until ClearShown or Reset.
struct HostState {
    std::deque<int> answers;
    struct FileAnswer {
        bool chosen = false;
        QStringList files;
    };
    std::deque<FileAnswer> files;
    std::vector<ShownModal> shown;
    std::function<void(const ShownModal&)> observer;
    bool scripted = false;
};

// A function-local static, built on first use and shared by every ModalHost call.
HostState& State() {
    static HostState state;
    return state;
}

// Record is called before any answer is chosen, so queued and scripted answers also appear in
// Shown.
void Record(const ShownModal& modal) {
    State().shown.push_back(modal);
    if (State().observer) {
        State().observer(modal);
    }
}

// A guarded pointer, which reads null once its box is destroyed.
QPointer<QMessageBox>& OpenBox() {
    static QPointer<QMessageBox> box;
    return box;
}

// Runs the box until the user answers it (or it is dismissed), whatever its modality.
void RunBox(QMessageBox& box) {
    if (box.windowModality() != Qt::NonModal) {
        box.exec();
        return;
    }
    // A non-modal box returns from show() at once; the local loop keeps the call blocking until
    // the box finishes.
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
}

int ShowRealMessageBox(QWidget* owner, const QString& text, unsigned style) {
    QMessageBox box(owner);
    // A box stays usable while its owner is disabled (the owner's window keeps only the
    // progress window enabled during a job). Modal to its owner's window it would also block
    // the windows that belong to that window, the progress window among them; while a job
    // holds the owner's window disabled the box needs no modality of its own, and
    // "Cancelar" stays in reach.
    box.setEnabled(true);
    const bool ownerDisabled = owner && !owner->window()->isEnabled();
    box.setWindowModality(ownerDisabled ? Qt::NonModal
                          : owner       ? Qt::WindowModal
                                        : Qt::ApplicationModal);
    // A nested box saves the outer one. Restore puts it back on every return path, so after the
    // inner box ends DismissOpenMessageBox reaches the outer box again.
    QPointer<QMessageBox> previous = OpenBox();
    OpenBox() = &box;
    struct Restore {
        QPointer<QMessageBox> previous;
        ~Restore() { OpenBox() = previous; }
    } restore{previous};
    box.setWindowTitle(QStringLiteral("Orvanta"));
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    // The high nibble selects the icon and the low nibble the buttons. For example, kMbIconWarning
    // | kMbRetryCancel = 0x35 splits into 0x30 (Warning) and 0x05 (retry and cancel).
    switch (style & 0xF0) {
        case kMbIconError:
            box.setIcon(QMessageBox::Critical);
            break;
        case kMbIconWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case kMbIconInformation:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    if ((style & 0x0F) == kMbRetryCancel) {
        QPushButton* retry = box.addButton(QStringLiteral("Reintentar"), QMessageBox::AcceptRole);
        QPushButton* cancel = box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
        box.setDefaultButton(retry);
        box.setEscapeButton(cancel);
        RunBox(box);
        // Any ending other than a click on "Reintentar", such as a rejection by
        // DismissOpenMessageBox, yields kIdCancel.
        return box.clickedButton() == retry ? kIdRetry : kIdCancel;
    }
    if ((style & 0x0F) == kMbYesNo) {
        QPushButton* yes = box.addButton(QString::fromUtf8("Sí"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
        box.setDefaultButton((style & kMbDefButton2) ? no : yes);
        box.setEscapeButton(no);
        RunBox(box);
        return box.clickedButton() == yes ? kIdYes : kIdNo;
    }
    QPushButton* ok = box.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    RunBox(box);
    // The box offers one button, so every ending reports kIdOk.
    return kIdOk;
}

}  // namespace

int ModalHost::MessageBox(QWidget* owner, const QString& text, unsigned style) {
    ShownModal modal;
    modal.kind = ShownModal::MessageBox;
    modal.text = text;
    modal.caption = QStringLiteral("Orvanta");
    modal.style = style;
    modal.owner = owner;
    modal.ownerName = owner ? owner->objectName() : QString();
    Record(modal);
    HostState& state = State();
    if (!state.answers.empty()) {
        int answer = state.answers.front();
        state.answers.pop_front();
        return answer;
    }
    // Scripted defaults without a dialog: Cancel for retry or cancel, the default button for yes
    // or no, and OK otherwise.
    if (state.scripted) {
        switch (style & 0x0F) {
            case kMbRetryCancel:
                return kIdCancel;
            case kMbYesNo:
                return (style & kMbDefButton2) ? kIdNo : kIdYes;
            default:
                return kIdOk;
        }
    }
    return ShowRealMessageBox(owner, text, style);
}

std::optional<QStringList> ModalHost::GetOpenFileNames(QWidget* owner, const QString& filter,
                                                       const QString& initialFile) {
    ShownModal modal;
    modal.kind = ShownModal::FileOpen;
    modal.text = filter;
    modal.caption = QStringLiteral("Abrir");
    modal.owner = owner;
    modal.ownerName = owner ? owner->objectName() : QString();
    modal.initialFile = initialFile;
    Record(modal);
    HostState& state = State();
    if (!state.files.empty()) {
        HostState::FileAnswer answer = state.files.front();
        state.files.pop_front();
        // A queued entry that was made from nullopt stands for a cancelled dialog.
        if (!answer.chosen) {
            return std::nullopt;
        }
        return answer.files;
    }
    if (state.scripted) {
        return std::nullopt;
    }
    FileOpenDialog dialog(owner, filter, initialFile);
    // Cancelling or closing the dialog yields nullopt rather than an empty list.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.selectedFiles();
}

// Only the innermost running box is rejected; does nothing when no real box is open.
void ModalHost::DismissOpenMessageBox() {
    if (QMessageBox* box = OpenBox()) {
        box->reject();
    }
}

void ModalHost::SetNextAnswer(int answer) {
    State().answers.push_back(answer);
}
// nullopt queues a cancel, and a list queues those files as the choice.
void ModalHost::SetNextFiles(std::optional<QStringList> files) {
    HostState::FileAnswer answer;
    answer.chosen = files.has_value();
    if (files) {
        answer.files = *files;
    }
    State().files.push_back(answer);
}
void ModalHost::SetScripted(bool scripted) {
    State().scripted = scripted;
}
bool ModalHost::IsScripted() {
    return State().scripted;
}
void ModalHost::SetObserver(std::function<void(const ShownModal&)> observer) {
    State().observer = std::move(observer);
}
const std::vector<ShownModal>& ModalHost::Shown() {
    return State().shown;
}
void ModalHost::ClearShown() {
    State().shown.clear();
}
// Unlike ClearShown, this also drops the queued answers and the observer and turns scripted mode
// off.
void ModalHost::Reset() {
    State() = HostState{};
}

}  // namespace orv
