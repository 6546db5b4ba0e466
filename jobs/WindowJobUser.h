#pragma once

#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "jobs/JobUser.h"

class QWidget;

namespace orv {

class CProgressDlg;

// The channel's user on screen: message boxes owned by the page through the modal host, and
// the progress window with its "Cancelar". Calls from another thread are carried out on the
// user-interface thread, and the calling thread waits for them.
class WindowJobUser : public JobUser {
public:
    explicit WindowJobUser(QWidget* owner);
    ~WindowJobUser() override;
    WindowJobUser(const WindowJobUser&) = delete;
    WindowJobUser& operator=(const WindowJobUser&) = delete;

    void Tell(const QString& text, unsigned style) override;
    bool AskRetry(const QString& text) override;
    void ShowProgress(const QString& status) override;
    void SetProgress(int position) override;
    void StepProgress() override;
    void EndProgress() override;
    void EndWatching() override;
    bool CancelRequested() override { return cancelled_; }
    void Pause(int milliseconds) override;

    // Gives the job up, as "Cancelar" does.
    void RequestCancel();
    // The progress window while it is up (tests).
    CProgressDlg* Progress() const { return progress_.get(); }

private:
    QPointer<QWidget> owner_;
    std::unique_ptr<CProgressDlg> progress_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
};

}  // namespace orv
