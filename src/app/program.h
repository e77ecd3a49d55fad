// The run sequence: InitProgram, RunServices, EndProgram.
#ifndef KESTRUNE_APP_PROGRAM_H_
#define KESTRUNE_APP_PROGRAM_H_

namespace kes {

// Runs the program with its command line and gives the exit code: 0 after a
// complete run, 1 after a fatal error or a bad command line, the fault number
// after a run-time fault.
int RunProgram(int argc, char** argv);

}  // namespace kes

#endif  // KESTRUNE_APP_PROGRAM_H_
