/*
 * Shows a job's messages and progress window and carries its cancel request back to the job. Every
 * window call goes through OnUserInterface, which runs it directly on the user-interface thread,
 * or blocks a worker thread until the user-interface thread has run it. Cancel clicks and
 * RequestCancel set one atomic flag and wake any worker waiting in Pause.
 */
#include "jobs/WindowJobUser.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <chrono>

#include "jobs/CProgressDlg.h"
#include "ui/Controls.h"
#include "ui/ModalHost.h"

namespace orv {
namespace {

bool OnUserInterfaceThread() {
    // Without an application object, every thread counts as the user-interface thread, so calls
    // run directly.
    return !qApp || QThread::currentThread() == qApp->thread();
}

// Runs `call` on the user-interface thread and waits for it.
template <class Call>
void OnUserInterface(Call call) {
    if (OnUserInterfaceThread()) {
        call();
    } else {
        // Lambdas that capture the caller's locals by reference work here because the caller
        // blocks until the call has run.
        QMetaObject::invokeMethod(qApp, call, Qt::BlockingQueuedConnection);
    }
}

}  // namespace

WindowJobUser::WindowJobUser(QWidget* owner) : owner_(owner) {}

WindowJobUser::~WindowJobUser() {
    EndProgress();
}

void WindowJobUser::Tell(const QString& text, unsigned style) {
    OnUserInterface([&] { ModalHost::MessageBox(owner_, text, style); });
}

bool WindowJobUser::AskRetry(const QString& text) {
    // Starts at cancel, so any answer other than retry reads as giving up.
    int answer = kIdCancel;
    OnUserInterface([&] { answer = ModalHost::MessageBox(owner_, text, kMbRetryCancel); });
    return answer == kIdRetry;
}

void WindowJobUser::ShowProgress(const QString& status) {
    OnUserInterface([&] {
        // Replaces any window still up; the old one is destroyed here, on this thread.
        progress_ = std::make_unique<CProgressDlg>();
        progress_->Create(nullptr);
        progress_->SetStatus(status);
        if (auto* cancel =
                qobject_cast<QPushButton*>(progress_->GetDlgItem(CProgressDlg::kCancelButtonId))) {
            QObject::connect(cancel, &QPushButton::clicked, progress_.get(),
                             [this] { RequestCancel(); });
        }
    });
}

void WindowJobUser::SetProgress(int position) {
    OnUserInterface([&] {
        if (progress_)
            progress_->SetPos(position);
    });
}

void WindowJobUser::StepProgress() {
    OnUserInterface([&] {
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

void WindowJobUser::Pause(int milliseconds) {
    // A worker waits on the condition variable. Checking the predicate under mutex_ means a
    // RequestCancel between the check and the wait still wakes it, and an earlier cancel returns
    // at once.
    if (!OnUserInterfaceThread()) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                       [this] { return cancelled_.load(); });
        return;
    }
    if (milliseconds <= 0) {
        PumpMessages();
        return;
    }
    // The windows keep working while the job waits; "Cancelar" ends the wait.
    QEventLoop loop;
    // The timer and a Cancel click both quit the local loop, whichever comes first.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    if (progress_) {
        if (auto* cancel =
                qobject_cast<QPushButton*>(progress_->GetDlgItem(CProgressDlg::kCancelButtonId))) {
            QObject::connect(cancel, &QPushButton::clicked, &loop, &QEventLoop::quit);
        }
    }
    loop.exec();
}

}  // namespace orv
