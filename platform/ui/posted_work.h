// The run-time's side of PostCall (ui.h): the event passes run the work, and
// a new run drops what the last one left.
#pragma once

namespace ui {

// Runs what was posted, in order, on the calling (the program's) thread;
// whether anything ran.
bool runPostedWork();
// Drops what was posted and has not run.
void dropPostedWork();

} // namespace ui
