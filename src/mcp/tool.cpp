// The quindle_query tool: arguments in, the query engine's answer out as text.
#include "mcp/tool.hpp"

#include "base/text.hpp"
#include "query/query.hpp"

namespace quindle::mcp {

namespace {

// Only string values count; a missing argument, null, a number or a list is the empty string.
std::string StringArgument(const json::Json& arguments, const char* key) {
  if (!arguments.is_object()) return "";
  auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

std::string SummaryText(const std::vector<query::Match>& results) {
  std::string out;
  for (const query::Match& r : results) {
    out += "**" + r.path + "**\n";
    if (!r.name.empty()) out += "  Name: " + r.name + "\n";
    if (!r.description.empty()) out += "  Description: " + r.description + "\n";
    if (!r.package_name.empty())
      out += "  Package: " + r.package_name + "@" + r.package_version + "\n";
    out += "  Visibility: " + r.visibility + "\n";
    if (!r.topics.empty()) out += "  Topics: " + text::Join(r.topics, ", ") + "\n";
    if (!r.tags.empty()) out += "  Tags: " + text::Join(r.tags, ", ") + "\n";
    out += "\n";
  }
  return out;
}

json::Json TextResult(std::string text, bool is_error) {
  json::Json item = json::Json::object();
  item["type"] = "text";
  item["text"] = std::move(text);
  json::Json result = json::Json::object();
  result["content"] = json::Json::array({std::move(item)});
  if (is_error) result["isError"] = true;
  return result;
}

}  // namespace

json::Json HandleQuery(registry::Registry& registry, const std::string& repo_root,
                       const json::Json& arguments) {
  query::Params params;
  params.path = StringArgument(arguments, "path");
  params.topics = text::SplitList(StringArgument(arguments, "topic"));
  params.tags = text::SplitList(StringArgument(arguments, "tags"));
  params.package = StringArgument(arguments, "package");
  params.search = StringArgument(arguments, "search");
  const std::string format = StringArgument(arguments, "format");
  if (format == query::kContent || format == query::kSummary) params.format = format;

  auto response = query::Engine::New(registry, repo_root).Execute(params);
  if (!response) return TextResult("query failed: " + response.error().message, true);
  if (response->type == query::kResults) {
    if (query::ChosenFormat(params) == query::kContent) {
      return TextResult(query::ContentString(response->results), false);
    }
    return TextResult(SummaryText(response->results), false);
  }
  return TextResult(json::Dump(query::ToJson(*response), 2), false);
}

}  // namespace quindle::mcp
