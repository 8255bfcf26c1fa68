// The history window (panel HIST): a module's jobs from the results database
// and the drift of a channel from job to job, through the UI run-time.
#pragma once

// Binds "showHistory" (menu "Инструмент → История модуля") and the panel's callbacks.
void registerHistoryCallbacks();
// As a new program run finds it: no panel, nothing read.
void resetHistoryWindow();
