/*
 * Answers one query from the repository's registry: the option strings become query::Params, the
 * engine runs them, and the type of the response picks the printer. Results go to standard output,
 * while the count line, the no-match text and the vocabulary are status lines on standard error,
 * which quiet mode drops. In JSON mode the whole response is printed as one document instead and
 * none of those printers run. AddQueryCommand only registers the options and stores the action;
 * RunQuery does the work when that action is called.
 */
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

// Limit and offset stay strings so that empty can mean "not given", which "0" could not, and so
// that ParseCount words the error for a bad number.
struct QueryOptions {
  std::string path, topic, tags, package, search, format, limit, offset;
};

// How many results a search prints unless --limit says otherwise.
constexpr int64_t kSearchLimit = 20;

// A count given on the command line: digits only.
Result<int64_t> ParseCount(const std::string& flag, const std::string& value) {
  // Nine digits at most keeps the value to 999999999, so stoll below can neither overflow nor
  // throw. Signs and blanks fail the digit test, so "-1" and "+5" are refused.
  const bool digits = !value.empty() && value.size() <= 9 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) {
    return Fail("--" + flag + " takes a whole number of 0 or more, not " + text::Quote(value));
  }
  return std::stoll(value);
}

// A relative path names a file below the working directory, as every tool's path argument
// does; the engine then makes it repository-relative.
Result<std::string> FromWorkingDirectory(const std::string& raw) {
  const std::string p = path::ToSlash(raw);
  // An empty path must stay empty: joined to the working directory it would become a filter nobody
  // asked for.
  if (p.empty() || path::IsAbs(p)) return p;
  auto cwd = fs::Getwd();
  if (!cwd) return Forward(cwd);
  std::string joined = path::Join(*cwd, p);
  // Keeps a trailing slash that the join may have dropped: in /repo, "src/" ends up as
  // "/repo/src/".
  if (p.ends_with("/") && !joined.ends_with("/")) joined += "/";
  return joined;
}

// The line under a cut answer: which part was shown and how to get the rest.
void PrintCount(const query::Response& r, Output& out) {
  const auto shown = static_cast<int64_t>(r.results.size());
  // A complete answer needs no count line.
  if (r.offset == 0 && shown == r.total) return;
  // Positions are shown from 1 while offsets start at 0: offset 20 with 20 results out of 45 reads
  // "Showing 21–40 of 45".
  std::string line = "Showing " + std::to_string(shown == 0 ? 0 : r.offset + 1) + "–" +
                     std::to_string(r.offset + shown) + " of " + std::to_string(r.total) +
                     " matching skills.";
  if (int64_t next = r.NextOffset(); next > 0) {
    line += " More: --offset " + std::to_string(next) +
            " (--limit 0 for all), or narrow the query with --topic, --tags or --path.";
  }
  out.Status(out.Render(Style::kDim, line) + "\n");
}

// Any value other than the two known formats becomes empty, which leaves the choice to
// query::ChosenFormat instead of failing.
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
    // Added without a condition, so the line of details is never empty even for a skill with no
    // package, topics or tags.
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
  // Appends one section to `text`, or nothing for an empty list, so no title stands alone. The
  // newline that opens each title sets a blank line between sections.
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

// Repeats only the filters that were set, as the engine echoed them: topic "security" with tags
// "a" and "b" gives "No skills matched (topic=security, tags=a,b)."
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
  // The heading is never empty here, so PrintVocabulary does not fall back to its "No filters
  // provided" line. A response without a vocabulary prints the heading alone.
  PrintVocabulary(r.vocabulary.value_or(query::Vocabulary{}), heading, out);
}

Result<void> RunQuery(const QueryOptions& opts, Output& out) {
  const std::string root = RepoRoot();
  // Opened before the options are checked, so a missing registry is reported ahead of a bad
  // --limit or --offset.
  auto registry =
      OpenExistingRegistry(RegistryPath(root), "registry not found — run 'quindle refresh' first");
  if (!registry) return Forward(registry);
  query::Params params;
  auto resolved = FromWorkingDirectory(opts.path);
  if (!resolved) return Wrapped(resolved, "resolving --path");
  params.path = *resolved;
  // The engine gets the path both resolved and as typed.
  params.path_as_given = opts.path;
  // Zero means no limit. Filters alone print everything and a search stops at 20, but an explicit
  // --limit replaces either, so --limit 0 lifts the cap from a search.
  params.limit = opts.search.empty() ? 0 : kSearchLimit;
  if (!opts.limit.empty()) {
    auto limit = ParseCount("limit", opts.limit);
    if (!limit) return Forward(limit);
    params.limit = *limit;
  }
  if (!opts.offset.empty()) {
    auto offset = ParseCount("offset", opts.offset);
    if (!offset) return Forward(offset);
    params.offset = *offset;
  }
  params.topics = text::SplitList(opts.topic);
  params.tags = text::SplitList(opts.tags);
  params.package = opts.package;
  params.search = opts.search;
  params.format = NormaliseFormat(opts.format);
  auto response = query::Engine::New(*registry, root).Execute(params);
  if (!response) return Wrapped(response, "query failed");

  // Comes before the choice by type, so a no-match or a vocabulary also reaches standard output as
  // JSON.
  if (out.json()) return out.PrintJson(query::ToJson(*response));
  if (response->type == query::kResults) {
    // Asks the engine's own rule with the same params, since params.format may be empty and
    // `opts.format` may hold an unknown word.
    if (query::ChosenFormat(params) == query::kContent) {
      std::string content = query::ContentString(response->results);
      // Ends the output with a newline, so the count line that follows on standard error starts on
      // a line of its own.
      if (!content.ends_with("\n")) content += "\n";
      out.PrintResult(content);
    } else {
      PrintSummary(response->results, out);
    }
    PrintCount(*response, out);
  } else if (response->type == query::kNoMatch) {
    PrintNoMatch(*response, out);
  } else if (response->vocabulary) {
    PrintVocabulary(*response->vocabulary, "", out);
  }
  // Finding no match is an answer, not an error, so the command still succeeds.
  return {};
}

}  // namespace

void AddQueryCommand(CLI::App& app, Action& chosen) {
  // Shared because the parser writes into these fields after this function has returned, and the
  // stored action reads them later still.
  auto opts = std::make_shared<QueryOptions>();
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(
      app,
      {"query", "Query skills from the registry",
       "Query skills by path, topic, tags, package, or keyword search.\n\n"
       "All filters are intersected — only skills matching all specified criteria are returned.\n\n"
       "Use --search for intent-based discovery when you don't know the topic/tag taxonomy.\n"
       "Describe the task in words: skills are ranked by how well their names, descriptions,\n"
       "topics and tags match the words (whole words, stemmed: \"migrations\" finds\n"
       "\"migrate\"; single letters and common words such as \"the\" or \"use\" count for\n"
       "nothing). A search prints the best 20 and the number of the rest; --limit and --offset\n"
       "page through any answer (--limit 0 prints all).\n\n"
       "--path answers the skills of one file, the most specific first: scopes naming the file,\n"
       "then directories from the deepest, then the skills for every file. A relative path is\n"
       "relative to the working directory. Content answers put each skill's path (and a skill\n"
       "folder's location) above its text.\n\n"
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
  cmd->add_option("--path", opts->path,
                  "File path or glob pattern (relative to the working directory)");
  cmd->add_option("--topic", opts->topic, "Comma-separated topic filters");
  cmd->add_option("--tags", opts->tags, "Comma-separated tag filters");
  cmd->add_option("--package", opts->package, "Package name filter");
  cmd->add_option("--search", opts->search,
                  "Ranked search over skill names, descriptions, topics, and tags "
                  "(best 20 unless --limit is given)");
  cmd->add_option("--format", opts->format, "Output format: content (default) or summary");
  cmd->add_option("--limit", opts->limit, "At most this many results (0: all)");
  cmd->add_option("--offset", opts->offset, "Skip this many results first");
  // The callback only stores the action, because Output is built after the command line is parsed
  // and is handed in when the action runs. `chosen` is held by reference and must outlive the
  // parsing.
  cmd->callback([opts, &chosen] { chosen = [opts](Output& out) { return RunQuery(*opts, out); }; });
}

}  // namespace quindle::cli
