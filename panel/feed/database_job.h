// The job's side of the results database, for the job's start and end.
#pragma once

#include "panel/feed/feed.h"

namespace feed {

// A recorder for the new job's events, where the settings name a database;
// the operator is told at once when the setting cannot be used.
void startDatabase(const DatabaseNews &news);
// The journal's events end at endedOn (the wall clock's date and time): the
// job's end is queued and given time to be
// stored, whileWaiting called meanwhile.
void databaseJobEnded(const std::string &endedOn, const std::function<void()> &whileWaiting);

} // namespace feed
