#include "cli/command.hpp"

namespace quindle::cli {

namespace {

struct QueryOptions {
  std::string path, topic, tags, package, search, format;
};

Result<void> RunQuery(const QueryOptions&, Output&) {
  return Fail("quindle query is not implemented yet");
}

}  // namespace

void AddQueryCommand(CLI::App& app, Action& chosen) {
  auto opts = std::make_shared<QueryOptions>();
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(
      app,
      {"query", "Query skills from the registry",
       "Query skills by path, topic, tags, package, or keyword search.\n\n"
       "All filters are intersected — only skills matching all specified criteria are returned.\n\n"
       "Use --search for intent-based discovery when you don't know the topic/tag taxonomy.\n"
       "Each space or comma-separated term is matched independently against skill names,\n"
       "descriptions, topics, and tags, so multiple concepts can be found in one call.\n\n"
       "When no filters are provided, a vocabulary response is returned listing the available\n"
       "topics, tags, and packages you can filter by.\n\n"
       "When filters are provided but no skills match, a no_match response is returned with\n"
       "the same vocabulary as a hint to help reformulate the query.\n\n"
       "Examples:\n"
       "  quindle query --search \"pagination card search\"\n"
       "  quindle query --search \"auth\" --topic security\n"
       "  quindle query --path packages/app-a/src/auth.ts\n"
       "  quindle query --topic error-handling\n"
       "  quindle query --tags migration,breaking-change\n"
       "  quindle query --package @acme/foo\n"
       "  quindle query --path packages/app-a/** --topic auth --format content"},
      args);
  cmd->add_option("--path", opts->path, "File path or glob pattern");
  cmd->add_option("--topic", opts->topic, "Comma-separated topic filters");
  cmd->add_option("--tags", opts->tags, "Comma-separated tag filters");
  cmd->add_option("--package", opts->package, "Package name filter");
  cmd->add_option("--search", opts->search,
                  "Keyword search across skill names, descriptions, topics, and tags "
                  "(space/comma-separated terms)");
  cmd->add_option("--format", opts->format, "Output format: content (default) or summary");
  cmd->callback([opts, &chosen] {
    chosen = [opts](Output& out) { return RunQuery(*opts, out); };
  });
}

}  // namespace quindle::cli
