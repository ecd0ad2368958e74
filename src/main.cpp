#include "base/platform.hpp"
#include "cli/root.hpp"

int main(int argc, char** argv) {
  quindle::platform::InitProcess();
  return quindle::cli::Execute(argc, argv);
}
