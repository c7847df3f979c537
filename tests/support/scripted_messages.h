#pragma once
// A message service for tests: records every box it is asked to show and answers from a script.

#include "services/message_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace w5::test {

// As an answer: the box stays open (events go on) until its ClosesWhen holds, then it answers
// mrClosedByItself; mrCancel when it has none, or after WaitLimitMs.
constexpr int mrWaitUntilItCloses = -100;

class TScriptedAnswerer : public IMessageService {
public:
    int WaitLimitMs = 60000;
    // Answers in order; mrCancel once the script is used up.
    std::deque<int> Answers;
    // Runs while a box "is open", before it is answered (e.g. to ask another question).
    std::function<void(const TMessageRequest&)> WhileShown;
    // When set, answers the boxes it knows (by their text) before the script is used; the others
    // take the script's next answer.
    std::function<std::optional<int>(const TMessageRequest&)> AnswerFor;
    std::vector<TMessageRequest> Shown;

    int ShowMessage(const TMessageRequest& request) override {
        Shown.push_back(request);
        if (WhileShown) WhileShown(request);
        int answer = mrCancel;
        if (const std::optional<int> chosen = AnswerFor ? AnswerFor(request) : std::nullopt) {
            answer = *chosen;
        } else if (!Answers.empty()) {
            answer = Answers.front();
            Answers.pop_front();
        }
        if (answer != mrWaitUntilItCloses) return answer;
        if (!request.ClosesWhen) return mrCancel;
        QElapsedTimer waited;
        waited.start();
        while (!request.ClosesWhen()) {
            if (waited.elapsed() > WaitLimitMs) return mrCancel;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return mrClosedByItself;
    }
};

} // namespace w5::test
