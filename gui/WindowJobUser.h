#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "core/JobUser.h"

class QWidget;

namespace orv {

class CProgressDlg;

// The channel's user on screen: message boxes owned by the page through the modal host, and
// the progress window with its "Cancelar". Calls from another thread are carried out on the
// user-interface thread; the calling thread waits for those that answer (boxes), not for the
// progress.
class WindowJobUser : public JobUser {
public:
    explicit WindowJobUser(QWidget* owner);
    ~WindowJobUser() override;
    WindowJobUser(const WindowJobUser&) = delete;
    WindowJobUser& operator=(const WindowJobUser&) = delete;

    void Tell(const JobNews& news) override;
    bool AskRetry(const JobNews& question) override;
    void ShowProgress(const QString& status) override;
    void SetProgress(int position) override;
    void StepProgress() override;
    void EndProgress() override;
    void EndWatching() override;
    bool CancelRequested() override { return cancelled_; }
    const std::atomic<bool>* CancelFlag() override { return &cancelled_; }
    bool Ending() override { return ending_; }
    void Pause(int milliseconds) override;
    // Cancelar ends the wait within seconds whatever the printer does: a job the printer is
    // taking is seen through that long, then left to the spooler to finish (never cut).
    static constexpr int kSeeThroughMs = 5000;
    int SeeThroughMs() override { return kSeeThroughMs; }
    bool CutWhenSeenThroughTooLong() override { return false; }

    // Runs `job` (the channel's spooler work) on a worker thread while the user-interface
    // thread keeps its event loop: every window repaints and "Cancelar" answers at once. The
    // main window takes no input meanwhile; a request to close it ends the program: an
    // unfinished transfer is thrown away, a job already handed over is seen through, then the
    // window closes. Returns when the job has ended. Called on the user-interface thread.
    void Run(const std::function<void()>& job);
    // True once the main window was asked to close during a job: the caller sends no more.
    static bool MainWindowClosing();
    static void ResetMainWindowClosing();  // tests

    // Gives the job up, as "Cancelar" does.
    void RequestCancel();
    // The program is ending (its main window was closed).
    void RequestEnd() { ending_ = true; }
    // The progress window while it is up (tests).
    CProgressDlg* Progress() const { return progress_.get(); }

private:
    QPointer<QWidget> owner_;
    QObject context_;  // calls posted to the user-interface thread die with this object
    std::unique_ptr<CProgressDlg> progress_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> ending_{false};
    std::atomic<int> pendingPosition_{-1};  // progress not yet shown; -1 when none
    std::mutex mutex_;
    std::condition_variable wake_;
};

}  // namespace orv
