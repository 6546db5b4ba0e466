#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/JobUser.h"
#include "core/PrinterQuery.h"

namespace orv::test {

// A print job channel's user without windows: records what it is told and shown, answers
// the retry question from a queue (Cancel when it is empty), and gives the job up when told.
class ScriptedJobUser : public JobUser {
public:
    struct Message {
        unsigned style;
        QString text;
        bool operator==(const Message&) const = default;
    };

    std::deque<bool> retryAnswers;  // true: Retry
    // The wait the user will not sit out (the command line's --timeout ran out), if any.
    std::optional<JobWait> impatientWith;
    // How long a job given up while the printer takes it is seen through, and what then.
    int seeThroughMs = 60000;
    bool cutWhenSeenThroughTooLong = true;
    // Called before each Pause, and at each position of the bar; may call Cancel().
    std::function<void()> onPause;
    std::function<void(int position)> onProgress;

    void Cancel() { cancelled_ = true; }

    const std::vector<Message>& Messages() const { return messages_; }
    // The values behind the messages, in the same order.
    const std::vector<Outcome>& Outcomes() const { return outcomes_; }
    // The progress as it went: "show STATUS", "pos N", "step", "end".
    const std::vector<std::string>& ProgressLog() const { return progress_; }
    int Pauses() const { return pauses_; }
    // What the channel said the printer was asked, and its verdict, in order.
    struct Check {
        VerifyMode mode;
        Verification verification;
    };
    const std::vector<Check>& Checks() const { return checks_; }

    void Verified(const Verification& verification, VerifyMode mode) override {
        checks_.push_back({mode, verification});
    }

    void Tell(const JobNews& news) override {
        messages_.push_back({NewsStyle(news.outcome), NewsText(news)});
        outcomes_.push_back(news.outcome);
    }
    bool AskRetry(const JobNews& question) override {
        messages_.push_back({kMbRetryCancel, NewsText(question)});
        outcomes_.push_back(question.outcome);
        if (retryAnswers.empty())
            return false;
        bool retry = retryAnswers.front();
        retryAnswers.pop_front();
        return retry;
    }
    void ShowProgress(const QString& status) override {
        progress_.push_back("show " + status.toStdString());
    }
    void SetProgress(int position) override {
        progress_.push_back("pos " + std::to_string(position));
        if (onProgress)
            onProgress(position);
    }
    void StepProgress() override { progress_.push_back("step"); }
    void EndProgress() override { progress_.push_back("end"); }
    bool CancelRequested() override { return cancelled_; }
    int SeeThroughMs() override { return seeThroughMs; }
    bool CutWhenSeenThroughTooLong() override { return cutWhenSeenThroughTooLong; }
    bool WaitedTooLong(JobWait wait, double) override {
        if (impatientWith != wait)
            return false;
        cancelled_ = true;
        return true;
    }
    void Pause(int) override {
        ++pauses_;
        if (onPause)
            onPause();
    }

private:
    std::vector<Message> messages_;
    std::vector<Outcome> outcomes_;
    std::vector<std::string> progress_;
    std::vector<Check> checks_;
    int pauses_ = 0;
    bool cancelled_ = false;
};

}  // namespace orv::test
