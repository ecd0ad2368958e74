#pragma once

#include <string>

namespace quindle::testing {

// The fixed opening of the generated AGENTS.md section, exactly as agents read it; tests of the
// generator and of the refresh command compare against this one copy.
inline const std::string kSectionHeader =
    "<!-- quindle:start -->\n"
    "## Quindle\n\n"
    "This project uses Quindle for skill management. Use the quindle MCP server\n"
    "if available (preferred), otherwise use the CLI commands below.\n\n"
    "### MCP (preferred)\n\n"
    "If the `quindle` MCP server is connected, use it directly:\n\n"
    "- Use the `quindle_query` tool with parameters: path, topic, tags, package, search, format.\n"
    "- `search` matches skill names, descriptions, topics, and tags — pass space/comma-separated "
    "concepts for intent-based discovery.\n"
    "- `path` accepts a repo-relative path or an absolute path inside this repository; it returns "
    "the skills scoped to that location.\n"
    "- A query with no parameters returns the available scopes, topics, tags, and packages (the "
    "vocabulary) to guide a real query.\n\n"
    "### CLI (fallback)\n\n"
    "If MCP is not available, query skills via the command line:\n\n"
    "```\n"
    "  quindle query --search \"<concepts>\"\n"
    "  quindle query --path <filepath>\n"
    "  quindle query --topic <topic> --tags <tags>\n"
    "  quindle query --package <package>\n"
    "  quindle query --path <glob> --topic <topic> --format content\n"
    "```\n\n";

}  // namespace quindle::testing
