#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "registry/registry.hpp"

// The MCP server: JSON-RPC 2.0 over stdio, one compact JSON object per line, protocol revision
// 2024-11-05. It offers every indexed skill as a resource and one tool, quindle_query.
namespace quindle::mcp {

inline constexpr std::string_view kProtocolVersion = "2024-11-05";
inline constexpr std::string_view kToolName = "quindle_query";

// JSON-RPC error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;

struct Resource {
  std::string uri;
  std::string name;
  std::string description;
  std::string skill_path;  // looked up afresh on every read

  bool operator==(const Resource&) const = default;
};

class Server {
 public:
  // Builds the server and takes the resource list from the registry as it is now; fails with
  // "loading skills for MCP resources: ..." when the registry cannot be read.
  static Result<Server> Start(registry::Registry& registry, std::string repo_root,
                              std::string version);

  // Answers one input line: the response as compact JSON, or nullopt when the line is a
  // notification (or a response) that gets no answer.
  std::optional<std::string> HandleLine(std::string_view line);

  // Looks whether another process (a refresh) has committed to the registry since the last
  // look. If so, rebuilds the resource list and returns the notifications to send, as compact
  // JSON lines: "notifications/resources/list_changed" when the list changed, then
  // "notifications/resources/updated" for each subscribed resource whose text changed (or
  // that is gone). None until the client has initialised the session. A registry that cannot
  // be read just now is looked at again on the next call.
  std::vector<std::string> CheckForChanges();

 private:
  Server(registry::Registry& registry, std::string repo_root, std::string version);

  json::Json Dispatch(const std::string& method, const json::Json& params);
  json::Json Initialize() const;
  json::Json ToolsList() const;
  json::Json ToolsCall(const json::Json& params);
  json::Json ResourcesList() const;
  json::Json ResourcesRead(const json::Json& params);
  json::Json ResourcesSubscribe(const json::Json& params);
  json::Json ResourcesUnsubscribe(const json::Json& params);
  // The text a resource reads as now; nullopt when it is no longer listed. Fails on a
  // registry error.
  Result<std::optional<std::string>> CurrentText(const std::string& uri);

  registry::Registry* registry_;
  std::string repo_root_;
  std::string version_;
  std::map<std::string, Resource> resources_;  // by URI; a later skill with the same URI wins
  int64_t data_version_ = 0;  // the registry's state that resources_ was built from
  bool initialized_ = false;  // the client has sent "initialize": notifications may flow
  // Subscribed URIs with the text each one had when last reported.
  std::map<std::string, std::optional<std::string>> subscriptions_;
};

// "quindle://skills/<first scope without /**>/<package or repo, / as _>/<path>".
std::string SkillURI(const registry::Skill& skill);
// Name, shortened description, visibility and package joined by " | ".
std::string SkillDescription(const registry::Skill& skill);

// The tool call: the arguments object of a quindle_query call in, the tool result out.
json::Json HandleQuery(registry::Registry& registry, const std::string& repo_root,
                       const json::Json& arguments);

}  // namespace quindle::mcp
