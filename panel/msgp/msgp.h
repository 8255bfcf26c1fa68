// The non-modal notice that asks the operator to wait.
#pragma once

void BuildMSGP();
void msgpDisplay(const char *text);
void msgpHide();
// Forgets the notice, so that a new program run builds its own; the program
// calls it at start.
void resetMessagePanel();
// Handles of the notice panel and its text box; 0 until built.
int msgpPanel();
int msgpTextBox();
