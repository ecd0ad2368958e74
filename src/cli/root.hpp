#pragma once

// The program: the root command, which every command file adds itself to, and the one place
// that turns a failure into "Error: ..." and exit status 1.
namespace quindle::cli {

// Runs the program on its arguments and returns the exit status: 0, or 1 after printing
// "Error: ..." on standard error.
int Execute(int argc, char** argv);

}  // namespace quindle::cli
