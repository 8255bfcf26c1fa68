// The shell's program-wide state, for tests that build one sheet without the shell.
#include "panel/p_tarvo/shell.h"

ViSession vi = 0;
InstrRecord *tarvo = nullptr;
CalcRecord *Calc = nullptr;
ViStatus status = 0;
int hMP, hCP, hPP, hABOUT, hVP, hER, hSELFTEST, hCHLP;
int hTab;
short quitFlag = 0;
int unsavedFlag = 0;
int chanOn = 0;
int chanPending = 1;

const char *uirPath() { return TARVO_TEST_UIR_PATH; }
