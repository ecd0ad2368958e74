/*
 * Hands the command line to the cli and exits with its result.
 */
#include "cli/root.hpp"

int main(int argc, char** argv) {
  return quindle::cli::Execute(argc, argv);
}
