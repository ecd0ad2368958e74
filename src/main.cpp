#include "base/platform.hpp"
#include "cli/command.hpp"

int main(int argc, char** argv) {
  quindle::platform::InitProcess();
  return quindle::cli::Execute(argc, argv);
}
