// Answers the calibration sheet's questions from a list given by the test and
// fails the test on a question nobody expected.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/frontend.h"

class TestOperator : public ui::Frontend {
public:
    std::deque<int> answers;            // 1 = yes, 0 = no
    std::vector<std::string> questions; // "title|text"

    bool waitForInput(double) override { return false; }
    void pumpInput() override {}
    int messagePopup(const std::string &title, const std::string &message) override
    {
        questions.push_back(title + "|" + message);
        return 1;
    }
    int confirmPopup(const std::string &title, const std::string &message) override
    {
        questions.push_back(title + "|" + message);
        if (answers.empty())
            throw std::runtime_error("unexpected question: " + message);
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int yesNoPopup(const std::string &title, const std::string &message) override
    {
        return confirmPopup(title, message);
    }
    int fileSelectPopup(const ui::FileSelectOptions &, std::string *) override { return 0; }
};
