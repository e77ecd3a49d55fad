// Entry point: one run of the program.
#include "app/program.h"

int main(int argc, char** argv) { return kes::RunProgram(argc, argv); }
