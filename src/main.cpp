/*
 * Runs the program through program_main, whose result becomes the exit status.
 */
#include "control/dialogue.h"

int main() {
  return xpassign::program_main();
}
