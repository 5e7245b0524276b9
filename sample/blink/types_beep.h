/* sample beeper */
void beep(void);
