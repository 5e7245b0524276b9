#include "duplicate/duplicate.h"

int main() { runDuplication(); }
