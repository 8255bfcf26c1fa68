// The calibration sheet on its own: its panels loaded, a session open on the
// fake module, a fresh record brought to defaults, time virtual.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "panel/calibration/calibration.h"
#include "panel/shell_state/shell_state.h"
#include "tests/calibration/fake_module.h"
#include "tests/calibration/test_operator.h"

class CalibSheet : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fake::Module &m() { return fake::module(); }
    // Selects channel and range the way the selectors leave them.
    void select(int chan, int range);
    void activate(int column, int row);
    double cell(int column, int row);
    int cellColour(int column, int row);
    std::string message();
    bool vpShown();
    void commit(int (*callback)(int, int, int, void *, int, int), int panel = 0, int control = 0);
    // Types a value into the pop-up and presses "Ввести".
    void enter(double value);

    TestOperator op;
};
