// Small helpers shared by the files of the calibration sheet.
#pragma once

#include <cstdint>
#include <optional>

#include "interfaces/visa.h"
#include "panel/shell_state/shell_state.h"
#include "platform/core/clock.h"

namespace calib {

constexpr int kChannels = 16;
constexpr int kRanges = 3; // ranges of the record; the selector adds the ADC one
constexpr int kAdcRange = 3;
constexpr int kPoints = 4;

constexpr int kGrey = 0xE0E0E0;
constexpr int kTeal = 0x008080;

// The current selection of the sheet, always within bounds.
int selectedChannel(); // 1..16
int selectedRange();   // 0..3
int selectedPoint();   // 1..4, the column of the active cell

// The nominal value of a point as row 1 of the table shows it.
double nominal(int chanIndex, int range, int pointIndex);

// Status line of the main panel.
void showMessage(const char *text, StatusKind kind = StatusKind::Warning);
// prefix followed by the driver's text for the status.
void showDriverMessage(const char *prefix, ViStatus code);

// Teal mark on row 1 of the given column, the other row-1 cells grey.
void markPoint(int column);

// Sum of the bytes of a block of count words before its last two words.
uint32_t imageChecksum(const void *words, int count);

// Switches the pending channel on before an output is set: the driver's
// status, its message shown when it fails; none when no channel was pending.
std::optional<ViStatus> switchPendingOn(ViSession vi);

} // namespace calib
