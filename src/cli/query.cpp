#include "cli/query.hpp"

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "cli/command.hpp"
#include "cli/registry_file.hpp"
#include "cli/repo_root.hpp"
#include "query/query.hpp"
#include "registry/registry.hpp"

namespace quindle::cli {

namespace {

struct QueryOptions {
  std::string path, topic, tags, package, search, format;
};

std::string NormaliseFormat(const std::string& format) {
  return format == query::kContent || format == query::kSummary ? format : "";
}

void PrintSummary(const std::vector<query::Match>& results, Output& out) {
  std::string text;
  for (const query::Match& r : results) {
    text += out.Render(Style::kSuccess, r.path) + "\n";
    if (!r.name.empty()) text += "  " + r.name + "\n";
    if (!r.description.empty())
      text += "  " + out.Render(Style::kDim, text::Shorten(r.description, 120)) + "\n";
    std::vector<std::string> meta;
    if (!r.package_name.empty()) meta.push_back("pkg=" + r.package_name + "@" + r.package_version);
    meta.push_back("visibility=" + r.visibility);
    if (!r.topics.empty()) meta.push_back("topics=[" + text::Join(r.topics, ",") + "]");
    if (!r.tags.empty()) meta.push_back("tags=[" + text::Join(r.tags, ",") + "]");
    text += "  " + out.Render(Style::kDim, text::Join(meta, "  ")) + "\n\n";
  }
  out.PrintResult(text);
}

// The vocabulary on standard error, under `heading` (the no-match case) or the count line.
void PrintVocabulary(const query::Vocabulary& v, const std::string& heading, Output& out) {
  std::string text;
  if (!heading.empty()) {
    text += out.Render(Style::kDim, heading) + "\n";
  } else {
    text += out.Render(Style::kDim, "No filters provided — " + std::to_string(v.total_skills) +
                                        " skills indexed. Use one of the following to query:") +
            "\n";
  }
  auto entries = [&](const char* title, const std::vector<query::TopicEntry>& list) {
    if (list.empty()) return;
    text += out.Render(Style::kSuccess, title) + "\n";
    for (const query::TopicEntry& e : list) {
      text += "  " + text::PadRight(e.name, 30) + " (" + std::to_string(e.count) + ")\n";
    }
  };
  entries("\nTopics:", v.topics);
  entries("\nTags:", v.tags);
  if (!v.packages.empty()) {
    text += out.Render(Style::kSuccess, "\nPackages:") + "\n";
    for (const query::PackageEntry& p : v.packages) {
      const std::string name = p.version.empty() ? p.name : p.name + "@" + p.version;
      text += "  " + text::PadRight(name, 30) + " (" + std::to_string(p.count) + " skills)\n";
    }
  }
  out.Status(text);
}

void PrintNoMatch(const query::Response& r, Output& out) {
  std::vector<std::string> parts;
  if (r.query) {
    const query::QueryEcho& q = *r.query;
    if (!q.search.empty()) parts.push_back("search=" + text::Quote(q.search));
    if (!q.topics.empty()) parts.push_back("topic=" + text::Join(q.topics, ","));
    if (!q.tags.empty()) parts.push_back("tags=" + text::Join(q.tags, ","));
    if (!q.package.empty()) parts.push_back("package=" + q.package);
    if (!q.path.empty()) parts.push_back("path=" + q.path);
  }
  std::string heading = "No skills matched";
  if (!parts.empty()) heading += " (" + text::Join(parts, ", ") + ")";
  heading += ".";
  if (!r.note.empty()) out.Status(out.Render(Style::kDim, r.note) + "\n");
  PrintVocabulary(r.vocabulary.value_or(query::Vocabulary{}), heading, out);
}

Result<void> RunQuery(const QueryOptions& opts, Output& out) {
  const std::string root = RepoRoot();
  auto registry =
      OpenExistingRegistry(RegistryPath(root), "registry not found — run 'quindle refresh' first");
  if (!registry) return Forward(registry);
  query::Params params;
  params.path = opts.path;
  params.topics = text::SplitList(opts.topic);
  params.tags = text::SplitList(opts.tags);
  params.package = opts.package;
  params.search = opts.search;
  params.format = NormaliseFormat(opts.format);
  auto response = query::Engine::New(*registry, root).Execute(params);
  if (!response) return Wrapped(response, "query failed");

  if (out.json()) return out.PrintJson(query::ToJson(*response));
  if (response->type == query::kResults) {
    if (query::ChosenFormat(params) == query::kContent) {
      std::string content = query::ContentString(response->results);
      if (!content.ends_with("\n")) content += "\n";
      out.PrintResult(content);
    } else {
      PrintSummary(response->results, out);
    }
  } else if (response->type == query::kNoMatch) {
    PrintNoMatch(*response, out);
  } else if (response->vocabulary) {
    PrintVocabulary(*response->vocabulary, "", out);
  }
  return {};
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
  cmd->callback([opts, &chosen] { chosen = [opts](Output& out) { return RunQuery(*opts, out); }; });
}

}  // namespace quindle::cli
