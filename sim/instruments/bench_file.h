// Reading a bench file (YAML). Every mistake in it becomes one BenchError
// whose text names the file, the line and the field.
#pragma once

#include "sim/instruments/bench_config.h"

#include <stdexcept>
#include <string>

namespace tv::sim {

class BenchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

BenchConfig readBenchFile(const std::string &path);
// The same from text; file is the name used in messages.
BenchConfig parseBench(const std::string &text, const std::string &file);

} // namespace tv::sim
