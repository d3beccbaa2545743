// The run that applies the choices ("実行").
#include "window/frm_zeik.h"

void frm_ZEIK::SSCommand4_Click() {
    // Not built yet: the button does nothing.
}
