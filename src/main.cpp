#include "control/dialogue.h"

int main() { return xpassign::run_program(); }
