/*
 * Prepares the process before runDuplication, whose result becomes the exit code.
 */
#include "duplicate/duplicate.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::setUpProcess(argc, argv);
  return runDuplication();
}
