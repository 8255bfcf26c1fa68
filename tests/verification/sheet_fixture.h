// The verification sheet loaded on its own, in demonstration mode, with an
// operator whose answers the test sets and whose pop-ups it can read back.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/frontend.h"
#include "tests/verification/platform_helpers.h"

struct PopupSeen {
    std::string kind; // "message", "confirm", "yesno", "file"
    std::string title;
    std::string text;
};

class AnsweringOperator : public ui::Frontend {
public:
    bool waitForInput(double) override { return false; }
    void pumpInput() override;
    int messagePopup(const std::string &title, const std::string &message) override;
    int confirmPopup(const std::string &title, const std::string &message) override;
    int yesNoPopup(const std::string &title, const std::string &message) override;
    int fileSelectPopup(const ui::FileSelectOptions &options, std::string *path) override;

    std::deque<int> yesNoAnswers;        // empty: yes
    std::deque<std::string> fileAnswers; // "" cancels
    std::vector<PopupSeen> seen;
    ui::FileSelectOptions lastFileOptions;
    // Runs before each ProcessSystemEvents dispatch, e.g. to press a button mid-run.
    std::function<void()> onPump;
};

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets the page's controls and enters one result as the operator's "Ввести" does.
    void enterManual(int mode, double setValue, double typed, int resistance = 1000, unsigned channel = 1);
    int rows(int table) const;
    int errorCellColour(int table, int row) const;
    std::string status() const;
    std::vector<std::string> logLines() const;            // on-screen log
    std::string fileBytes(const std::string &name) const; // raw protocol file

    AnsweringOperator op_;
    std::filesystem::path dir_;
    std::filesystem::path oldDir_;
};
