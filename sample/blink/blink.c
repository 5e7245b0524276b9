/* blink sample: main program */
#include "types_beep.h"

int main(void) { for (;;) { } }
