// What the operator hears of the results database.
#pragma once

#include "panel/database/recorder.h"

// From any thread: on the program's thread, the status line and the terminal
// say it at once; a pop-up "База результатов" follows once no operation is
// under way (never in the middle of an automatic run), and not at all when
// the program ends first or the database is back by then.
void tellDatabaseNews(const db::RecorderNews &news);
// While the program ends and waits for the database: what was posted is
// told (status line and terminal), and no pop-up any more.
void tellDatabaseNewsWhileEnding();
// A new run: nothing pending, pop-ups again.
void resetDatabaseNews();
