/*
 * Registers `version`, whose action prints the built-in version as a JSON object in JSON mode and
 * as plain text otherwise.
 */
#include "cli/version_command.hpp"

#include "base/text.hpp"
#include "cli/command.hpp"

namespace quindle::cli {

void AddVersionCommand(CLI::App& app, Action& chosen) {
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(app, {"version", "Show the quindle version", ""}, args);
  cmd->callback([&chosen] {
    chosen = [](Output& out) -> Result<void> {
      if (out.json()) {
        // Quote supplies the quotation marks around the value, so the literals contain none for
        // it.
        out.PrintResult("{\"version\":" + text::Quote(kVersion) + "}\n");
      } else {
        out.PrintResult("quindle " + std::string(kVersion) + "\n");
      }
      return {};
    };
  });
}

}  // namespace quindle::cli
