#include "panel/shell/operator_watches.h"

#include "platform/ui/script.h"

void watchProgramTexts(ui::ScriptedOperator &op)
{
    op.watchStatus("MP", "MSG");
    op.watchNotice("MSGP");
    op.watchProtocol("CHLP", "LOG");
}
