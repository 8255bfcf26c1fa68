// Marks the span of an automatic verification run: from the moment the set
// button turns into "Остановить" until it reads "Старт" again.
#pragma once

#include <functional>

namespace verifybench {

// Calls started() and ended() at the two edges; install before the program starts.
void watchRuns(std::function<void()> started, std::function<void()> ended);
void stopWatching();

} // namespace verifybench
