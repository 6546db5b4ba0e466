#include "gui/WindowJobUser.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <thread>

#include "gui/CProgressDlg.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

bool OnUserInterfaceThread() {
    return !qApp || QThread::currentThread() == qApp->thread();
}

// Runs `call` on the user-interface thread and waits for it.
template <class Call>
void OnUserInterface(Call call) {
    if (OnUserInterfaceThread()) {
        call();
    } else {
        QMetaObject::invokeMethod(qApp, call, Qt::BlockingQueuedConnection);
    }
}

std::atomic<bool> g_mainWindowClosing{false};

// Takes a close request of the main window while a job runs: the program is ending, and the
// window closes when the job has ended.
class CloseWatch : public QObject {
public:
    CloseWatch(QWidget* window, WindowJobUser& user) : window_(window), user_(user) {
        if (window_)
            window_->installEventFilter(this);
    }
    ~CloseWatch() override {
        if (window_)
            window_->removeEventFilter(this);
    }
    bool Requested() const { return requested_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Close) {
            requested_ = true;
            g_mainWindowClosing = true;
            user_.RequestEnd();
            event->ignore();
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    WindowJobUser& user_;
    bool requested_ = false;
};

}  // namespace

bool WindowJobUser::MainWindowClosing() {
    return g_mainWindowClosing;
}

void WindowJobUser::ResetMainWindowClosing() {
    g_mainWindowClosing = false;
}

WindowJobUser::WindowJobUser(QWidget* owner) : owner_(owner) {}

void WindowJobUser::Run(const std::function<void()>& job) {
    QWidget* main = GetMainWindow();
    if (!main && owner_)
        main = owner_->window();
    // The sheet takes no input while a job runs; if it was disabled already, it stays so.
    QPointer<QWidget> disabled;
    if (main && main->isEnabled()) {
        main->setEnabled(false);
        disabled = main;
    }
    CloseWatch closeWatch(main, *this);
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        job();
        done = true;
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    if (!done)
        loop.exec();
    worker.join();
    // Progress the worker posted after its last call is dropped with the window.
    EndProgress();
    if (disabled)
        disabled->setEnabled(true);
    if (closeWatch.Requested() && main) {
        QPointer<QWidget> window = main;
        QMetaObject::invokeMethod(
            main,
            [window] {
                if (window)
                    window->close();
            },
            Qt::QueuedConnection);
    }
}

WindowJobUser::~WindowJobUser() {
    EndProgress();
}

void WindowJobUser::Tell(const JobNews& news) {
    const QString text = NewsText(news);
    const unsigned style = NewsStyle(news.outcome);
    OnUserInterface([&] { ModalHost::MessageBox(owner_, text, style); });
}

bool WindowJobUser::AskRetry(const JobNews& question) {
    const QString text = NewsText(question);
    int answer = kIdCancel;
    OnUserInterface([&] { answer = ModalHost::MessageBox(owner_, text, kMbRetryCancel); });
    return answer == kIdRetry;
}

void WindowJobUser::ShowProgress(const QString& status) {
    OnUserInterface([&] {
        progress_ = std::make_unique<CProgressDlg>();
        progress_->Create(nullptr);
        progress_->SetStatus(status);
        if (auto* cancel =
                qobject_cast<QPushButton*>(progress_->GetDlgItem(CProgressDlg::kCancelButtonId))) {
            QObject::connect(cancel, &QPushButton::clicked, progress_.get(), [this, cancel] {
                RequestCancel();
                // Taken at once, whatever the spooler is doing.
                cancel->setEnabled(false);
            });
        }
    });
}

void WindowJobUser::SetProgress(int position) {
    if (OnUserInterfaceThread()) {
        if (progress_)
            progress_->SetPos(position);
        return;
    }
    // The worker does not wait for the bar: the latest position is shown when the
    // user-interface thread gets to it, and positions in between are skipped.
    if (pendingPosition_.exchange(position) != -1)
        return;
    QMetaObject::invokeMethod(
        &context_,
        [this] {
            const int latest = pendingPosition_.exchange(-1);
            if (progress_ && latest >= 0)
                progress_->SetPos(latest);
        },
        Qt::QueuedConnection);
}

void WindowJobUser::StepProgress() {
    OnUserInterface([&] {
        const int latest = pendingPosition_.exchange(-1);
        if (progress_ && latest >= 0)
            progress_->SetPos(latest);
        if (progress_)
            progress_->StepIt();
    });
}

void WindowJobUser::EndProgress() {
    OnUserInterface([&] { progress_.reset(); });
}

void WindowJobUser::EndWatching() {
    OnUserInterface([&] {
        if (progress_)
            progress_->EnableCancel(false);
    });
}

void WindowJobUser::RequestCancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
    }
    wake_.notify_all();
}

// The channel runs on Run's worker: the pause waits there, and "Cancelar" ends it.
void WindowJobUser::Pause(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                   [this] { return cancelled_.load(); });
}

}  // namespace orv
