// Where a bench keeps its EEPROM state files. In order: the folder the
// program chose (stateOverride); the bench file's state_dir ("user" = $XDG_STATE_HOME/tarvo,
// else ~/.local/state/tarvo; any other value is a folder relative to the
// bench file); else the bench file's own folder.
#pragma once

#include "sim/instruments/bench_config.h"

#include <string>

namespace tv::sim {

std::string stateFolder(const BenchConfig &bench);
// The state file of one module; with a chosen folder only the file name of
// eeprom counts, so tests can move every state file into a folder of their own.
std::string stateFile(const BenchConfig &bench, const std::string &eeprom);

} // namespace tv::sim
