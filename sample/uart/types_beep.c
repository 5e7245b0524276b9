/* sample beeper */
#include "types_beep.h"
void beep(void) {}
