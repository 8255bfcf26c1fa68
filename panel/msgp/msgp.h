// The non-modal notice that asks the operator to wait.
#pragma once

void BuildMSGP();
void msgpDisplay(const char *text);
void msgpHide();
// Handles of the notice panel and its text box; 0 until built.
int msgpPanel();
int msgpTextBox();
