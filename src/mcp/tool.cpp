// The quindle_query tool: arguments in, the query engine's answer out as text, with a link to
// each skill's resource.
#include "mcp/tool.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/text.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/protocol.hpp"
#include "query/query.hpp"

namespace quindle::mcp {

namespace {

constexpr std::array<std::string_view, 9> kArguments = {
    "path", "topic", "tags", "package", "search", "format", "limit", "offset", "cursor"};

const char* const kDescription =
    "Look up repository skills, conventions, and documentation for this codebase. Query "
    "quindle skills by path, topic, tags, package, or keyword search. Use 'search' with words "
    "that describe the task or the problem: skills are ranked by relevance (BM25 over names, "
    "descriptions, topics and tags; words stemmed; single letters and common words ignored), "
    "best first, as summaries unless format is 'content'. Use 'path' (repo-relative or "
    "absolute inside the repo) to get the skills that apply to a file, most specific scope "
    "first (the file itself, then directories from the deepest, then skills for every file), "
    "with their content by default. Filters combine: search within a topic, tag, package or "
    "path orders that set by relevance. An answer holds at most 10 skills unless 'limit' (up "
    "to 50) is given and at most 40000 characters; it starts with how many skills matched "
    "and, when there are more, gives the 'offset' (or 'cursor') for the next page. Each skill "
    "also comes as a resource link to read it whole. An argument not in the schema is an "
    "error. A query with no parameters returns the available vocabulary.";

json::Json Property(const char* type, const char* description) {
  json::Json p = json::Json::object();
  p["type"] = type;
  p["description"] = description;
  return p;
}

// Only string values count; a missing argument, null, a number or a list is the empty string.
std::string StringArgument(const json::Json& arguments, const char* key) {
  // Arguments that are not an object, such as null, make every key count as absent.
  if (!arguments.is_object()) return "";
  auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

// A count: a JSON integer of 0 or more, or such a number written as a string; `fallback` when
// the argument is absent or null. Nothing else is a count.
Result<int64_t> CountArgument(const json::Json& arguments, const char* key, int64_t fallback) {
  if (!arguments.is_object()) return fallback;
  auto it = arguments.find(key);
  if (it == arguments.end() || it->is_null()) return fallback;
  if (it->is_number_integer() && it->get<int64_t>() >= 0) return it->get<int64_t>();
  if (it->is_number_unsigned())
    return static_cast<int64_t>(
        std::min<uint64_t>(it->get<uint64_t>(), static_cast<uint64_t>(INT64_MAX)));
  if (it->is_string()) {
    const std::string s = it->get<std::string>();
    if (!s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos) {
      return std::stoll(s);
    }
  }
  return Fail(std::string("'") + key + "' must be a whole number of 0 or more");
}

Result<void> CheckArgumentNames(const json::Json& arguments) {
  if (!arguments.is_object()) return {};
  for (const auto& [key, value] : arguments.items()) {
    if (std::find(kArguments.begin(), kArguments.end(), key) != kArguments.end()) continue;
    std::string known;
    for (std::string_view k : kArguments) known += (known.empty() ? "" : ", ") + std::string(k);
    return Fail("unknown argument " + text::Quote(key) + ": quindle_query takes " + known);
  }
  return {};
}

Result<query::Params> ReadParams(const json::Json& arguments) {
  if (auto names = CheckArgumentNames(arguments); !names) return Forward(names);
  query::Params params;
  params.path = StringArgument(arguments, "path");
  params.topics = text::SplitList(StringArgument(arguments, "topic"));
  params.tags = text::SplitList(StringArgument(arguments, "tags"));
  params.package = StringArgument(arguments, "package");
  params.search = StringArgument(arguments, "search");
  const std::string format = StringArgument(arguments, "format");
  if (format == query::kContent || format == query::kSummary) params.format = format;
  auto limit = CountArgument(arguments, "limit", kDefaultLimit);
  if (!limit) return Forward(limit);
  params.limit = std::clamp<int64_t>(*limit == 0 ? kDefaultLimit : *limit, 1, kMaxLimit);
  auto offset = CountArgument(arguments, "offset", 0);
  if (!offset) return Forward(offset);
  params.offset = *offset;
  if (arguments.is_object() && arguments.contains("cursor")) {
    const std::string cursor = StringArgument(arguments, "cursor");
    const bool valid = !cursor.empty() && cursor.size() <= 9 &&
                       cursor.find_first_not_of("0123456789") == std::string::npos;
    if (!valid) return Fail("'cursor' must be the cursor an earlier answer gave");
    params.offset = std::stoll(cursor);
  }
  return params;
}

std::string SummaryText(const query::Match& r) {
  std::string out = "**" + r.path + "**\n";
  if (!r.name.empty()) out += "  Name: " + r.name + "\n";
  if (!r.description.empty()) out += "  Description: " + r.description + "\n";
  if (!r.package_name.empty())
    out += "  Package: " + r.package_name + "@" + r.package_version + "\n";
  out += "  Visibility: " + r.visibility + "\n";
  if (!r.topics.empty()) out += "  Topics: " + text::Join(r.topics, ", ") + "\n";
  if (!r.tags.empty()) out += "  Tags: " + text::Join(r.tags, ", ") + "\n";
  return out + "\n";
}

std::string Uri(const query::Match& r) {
  registry::Skill skill;
  skill.path = r.path;
  skill.package_name = r.package_name;
  skill.scopes = r.scopes;
  return SkillURI(skill);
}

json::Json TextItem(std::string text) {
  json::Json item = json::Json::object();
  item["type"] = "text";
  item["text"] = std::move(text);
  return item;
}

json::Json LinkItem(const query::Match& r) {
  json::Json link = json::Json::object();
  link["type"] = "resource_link";
  link["uri"] = Uri(r);
  link["name"] = r.path;
  if (!r.description.empty()) link["description"] = r.description;
  link["mimeType"] = "text/markdown";
  return link;
}

json::Json TextResult(std::string text, bool is_error) {
  json::Json result = json::Json::object();
  result["content"] = json::Json::array({TextItem(std::move(text))});
  if (is_error) result["isError"] = true;
  return result;
}

// One result as the answer shows it; a text longer than `budget` is cut, with word of where to
// read the rest, so that the piece and its note keep within `budget`.
std::string Piece(const query::Match& r, bool content, size_t budget) {
  if (!content) return SummaryText(r);
  std::string piece = query::ContentHeader(r) + r.content;
  if (piece.size() <= budget) return piece;
  auto note = [&](size_t kept) {
    return "\n\n[cut at " + std::to_string(kept) + " bytes: read " + Uri(r) +
           " for the whole text]";
  };
  // The note for `budget` is at least as long as the one for any smaller cut.
  size_t cut = budget - std::min(budget, note(budget).size());
  // Cut at a character boundary: never inside a multi-byte UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(piece[cut]) & 0xC0) == 0x80) --cut;
  piece.resize(cut);
  return piece + note(cut);
}

// The line before the results: how many matched and which of them are shown.
std::string Head(const query::Response& response, size_t shown, bool showing) {
  std::string head =
      std::to_string(response.total) + (response.total == 1 ? " skill matched" : " skills matched");
  if (showing) {
    head += "; showing " + std::to_string(response.offset + 1) + "-" +
            std::to_string(response.offset + static_cast<int64_t>(shown));
  }
  return head + ".\n\n";
}

// The line after the results: how to get the next page.
std::string Tail(int64_t next) {
  return "\n\nMore: call quindle_query again with the same arguments and offset " +
         std::to_string(next) + " (or cursor \"" + std::to_string(next) +
         "\"), or narrow the query with topic, tags, package or path.";
}

// The results that fit in the budget, whole (the first one at least, cut if it must be), with
// a line before them saying which of how many they are and a line after them saying how to
// get the rest; the three together keep within the budget.
json::Json ResultsAnswer(query::Response& response, const query::Params& params) {
  const bool content = query::ChosenFormat(params) == query::kContent;
  const std::string_view separator = content ? "\n\n---\n\n" : "";
  // Room for the longest head and tail this page can have.
  const size_t most = response.results.size();
  const size_t reserve =
      Head(response, most, true).size() + Tail(response.offset + static_cast<int64_t>(most)).size();
  const size_t budget = kMaxAnswerBytes - std::min(kMaxAnswerBytes, reserve);
  std::string body;
  size_t shown = 0;
  for (const query::Match& r : response.results) {
    std::string piece = Piece(r, content, budget);
    if (shown > 0 && body.size() + separator.size() + piece.size() > budget) break;
    if (shown > 0) body += separator;
    body += piece;
    ++shown;
  }
  response.results.resize(shown);
  std::string text;
  if (response.results.empty()) {
    text = Head(response, 0, false);
    text.insert(text.size() - 3, "; none at offset " + std::to_string(response.offset));
  } else {
    text =
        Head(response, shown, response.offset > 0 || static_cast<int64_t>(shown) < response.total);
  }
  text += body;
  if (int64_t next = response.NextOffset(); next > 0) text += Tail(next);
  json::Json items = json::Json::array({TextItem(std::move(text))});
  for (const query::Match& r : response.results) items.push_back(LinkItem(r));
  json::Json result = json::Json::object();
  result["content"] = std::move(items);
  return result;
}

// Keeps the `keep` entries of a list that most skills carry, in their order by name.
template <typename Entry>
size_t KeepMostUsed(std::vector<Entry>& list, size_t keep) {
  if (list.size() <= keep) return 0;
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return list[a].count > list[b].count; });
  order.resize(keep);
  std::sort(order.begin(), order.end());
  std::vector<Entry> kept;
  kept.reserve(order.size());
  for (size_t i : order) kept.push_back(std::move(list[i]));
  const size_t dropped = list.size() - keep;
  list = std::move(kept);
  return dropped;
}

// The vocabulary or no-match answer as indented JSON. A vocabulary too large for the budget
// keeps the most used topics, tags and packages, and says under "omitted" how many it left out.
std::string VocabularyText(query::Response response) {
  std::string text = json::Dump(query::ToJson(response), 2);
  if (text.size() <= kMaxAnswerBytes || !response.vocabulary) return text;
  const query::Vocabulary full = *response.vocabulary;
  for (size_t keep = 1000; keep > 0; keep /= 2) {
    query::Vocabulary& v = *response.vocabulary;
    v = full;
    json::Json omitted = json::Json::object();
    if (size_t n = KeepMostUsed(v.topics, keep)) omitted["topics"] = n;
    if (size_t n = KeepMostUsed(v.tags, keep)) omitted["tags"] = n;
    if (size_t n = KeepMostUsed(v.packages, keep)) omitted["packages"] = n;
    json::Json doc = query::ToJson(response);
    doc["vocabulary"]["omitted"] = std::move(omitted);
    text = json::Dump(doc, 2);
    if (text.size() <= kMaxAnswerBytes) break;
  }
  return text;
}

}  // namespace

json::Json ToolDefinition() {
  json::Json props = json::Json::object();
  props["path"] = Property("string",
                           "File path or glob pattern to scope the query, relative to the "
                           "repository root (or absolute inside it)");
  props["topic"] = Property("string", "Comma-separated topic filters");
  props["tags"] = Property("string", "Comma-separated tag filters");
  props["package"] = Property("string", "Package name filter (e.g. @acme/foo)");
  props["search"] =
      Property("string",
               "Words that describe the task or problem, e.g. 'rename a column in a database "
               "migration'. Skills that hold any of the words (whole words, stemmed) are ranked by "
               "relevance, best first; single letters and common words count for nothing.");
  json::Json format = Property("string",
                               "Output format: 'content' or 'summary' (default: summary when "
                               "using search, content otherwise)");
  format["enum"] = json::Json::array({"content", "summary"});
  props["format"] = std::move(format);
  json::Json limit = Property("integer", "Most skills in the answer (default 10, at most 50)");
  limit["minimum"] = 0;
  props["limit"] = std::move(limit);
  json::Json offset = Property("integer", "Skills to skip before the first one (default 0)");
  offset["minimum"] = 0;
  props["offset"] = std::move(offset);
  props["cursor"] =
      Property("string", "The cursor an earlier answer gave for its next page (instead of offset)");
  json::Json schema = json::Json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(props);
  schema["additionalProperties"] = false;
  json::Json tool = json::Json::object();
  tool["name"] = kToolName;
  tool["description"] = kDescription;
  tool["inputSchema"] = std::move(schema);
  return tool;
}

json::Json HandleQuery(registry::Registry& registry, const std::string& repo_root,
                       const json::Json& arguments) {
  auto params = ReadParams(arguments);
  if (!params) return TextResult(params.error().message, true);
  auto response = query::Engine::New(registry, repo_root).Execute(*params);
  if (!response) return TextResult("query failed: " + response.error().message, true);
  if (response->type == query::kResults) return ResultsAnswer(*response, *params);
  return TextResult(VocabularyText(std::move(*response)), false);
}

}  // namespace quindle::mcp
