#pragma once
// A message service for tests: records every box it is asked to show and answers from a script.

#include "services/message_service.h"

#include <deque>
#include <functional>
#include <vector>

namespace w5::test {

class TScriptedAnswerer : public IMessageService {
public:
    // Answers in order; mrCancel once the script is used up.
    std::deque<int> Answers;
    // Runs while a box "is open", before it is answered (e.g. to ask another question).
    std::function<void(const TMessageRequest&)> WhileShown;
    std::vector<TMessageRequest> Shown;

    int ShowMessage(const TMessageRequest& request) override {
        Shown.push_back(request);
        if (WhileShown) WhileShown(request);
        if (Answers.empty()) return mrCancel;
        const int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
};

} // namespace w5::test
