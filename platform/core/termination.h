// Signals that would end the process as a request to end the program in
// order. The handler only records the signal and writes one byte into a
// pipe; the event loops and the long operations look at the request, and a
// window's event loop can sleep on the pipe.
#pragma once

#include <csignal>

namespace tv {

// Every signal whose default would end the process and that can be caught:
// Ctrl-C and kill, but also a closed terminal or SSH session (SIGHUP), a
// timer or a limit of the shell (SIGALRM, SIGXCPU, ...), a stray SIGUSR1.
inline constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                         SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};

// From now on each of kEndingSignals asks the program to end; every later
// one is recorded too and never ends the process by itself: the outputs must
// go off and a flash write must finish before the program ends. SIGPIPE is
// ignored: a write to a closed pipe or terminal fails as that write.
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
