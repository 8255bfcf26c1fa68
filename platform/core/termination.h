// SIGINT and SIGTERM as a request to end the program in order. The handler
// only records the signal and writes one byte into a pipe; the event loops
// and the long operations look at the request, and a window's event loop can
// sleep on the pipe.
#pragma once

namespace tv {

// From now on SIGINT and SIGTERM ask the program to end. Every later signal
// of either kind is recorded too and never ends the process by itself: the
// outputs must go off and a flash write must finish before the program ends.
void watchTerminationSignals();
// The first signal that asked the program to end; 0 while none did.
int terminationSignal();
// How many such signals came so far.
int terminationSignalCount();
// Readable once a signal came; -1 before watchTerminationSignals.
int terminationNotifier();
// Empties the pipe after a wake-up; the request itself stays.
void drainTerminationNotifier();

} // namespace tv
