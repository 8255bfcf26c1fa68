// A minimal driver library for the loading tests.
#include "platform/core/clock.h"

extern "C" __attribute__((visibility("default"))) int probe_answer() { return PROBE_ANSWER; }

// Waits as a driver does, through the process-wide clock.
extern "C" __attribute__((visibility("default"))) void probe_wait(double seconds) { Delay(seconds); }
