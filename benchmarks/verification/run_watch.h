// Marks the span of an automatic verification run: from the moment the set
// button turns into "Остановить" until it reads "Старт" again; and the run
// the benchmarks time, with the folder it starts in.
#pragma once

#include <functional>
#include <string>

namespace verifybench {

// Calls started() and ended() at the two edges; install before the program starts.
void watchRuns(std::function<void()> started, std::function<void()> ended);
void stopWatching();

// The operator's script of one automatic voltage run (12 points x 16
// channels) on a bench that passes every point, from start to exit.
extern const char *const passingVoltageRun;

// Waits that run asks for itself: one lead-in, three settle times a step, and
// the multimeter layer's pause before each reading.
constexpr int runSteps = 12 * 16;
constexpr double mandatedWaits = 0.05 + runSteps * (3 * 0.05) + runSteps * 0.005;

// A fresh working and state folder under /tmp, entered, with this bench.
void enterFreshFolder(const char *benchFile);

// The program run once under passingVoltageRun; the script's stop, if any.
std::string runProgramOnce();

} // namespace verifybench
