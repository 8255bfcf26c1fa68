// SIGINT and SIGTERM as a request to end the program in order. The handler
// only records the signal and writes one byte into a pipe; the event loops
// and the long operations' event pumps look at the request, and a window's
// event loop can sleep on the pipe.
#pragma once

namespace tv {

// From now on SIGINT and SIGTERM ask the program to end. A second signal of
// either kind ends the process at once, in case the orderly end hangs.
void watchTerminationSignals();
// The signal that asked the program to end; 0 while none did.
int terminationSignal();
// Readable once a signal came; -1 before watchTerminationSignals.
int terminationNotifier();
// Empties the pipe after a wake-up; the request itself stays.
void drainTerminationNotifier();

} // namespace tv
