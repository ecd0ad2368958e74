#include "mcp/server.hpp"

#include "base/text.hpp"
#include "mcp/tool.hpp"

namespace quindle::mcp {

namespace {

constexpr size_t kMaxDepth = 512;

// A failure the client sees as a JSON-RPC error object.
struct RpcError {
  int code;
  std::string message;
};

json::Json ErrorResponse(const json::Json& id, int code, const std::string& message) {
  json::Json err = json::Json::object();
  err["code"] = code;
  err["message"] = message;
  json::Json doc = json::Json::object();
  doc["jsonrpc"] = "2.0";
  doc["id"] = id;
  doc["error"] = std::move(err);
  return doc;
}

// Nesting depth of a JSON text, counted without parsing so that hostile input is refused
// before it costs anything.
size_t NestingDepth(std::string_view text) {
  size_t depth = 0, max_depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      max_depth = std::max(max_depth, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return max_depth;
}

json::Json Notification(std::string_view method, json::Json params = nullptr) {
  json::Json doc = json::Json::object();
  doc["jsonrpc"] = "2.0";
  doc["method"] = method;
  if (!params.is_null()) doc["params"] = std::move(params);
  return doc;
}

// The "uri" parameter of a resources method; anything else is the client's mistake.
std::string UriParam(const json::Json& params, std::string_view method) {
  if (!params.is_object() || !params.contains("uri") || !params["uri"].is_string()) {
    throw RpcError{kInvalidParams, "invalid params: " + std::string(method) + " needs a uri"};
  }
  return params["uri"].get<std::string>();
}

// The resource list of the registry as it is now, and the registry state it was read from,
// both taken in one read snapshot.
struct Loaded {
  std::map<std::string, Resource> resources;
  int64_t data_version = 0;
};

Result<Loaded> LoadResources(registry::Registry& registry) {
  auto snapshot = registry.Snapshot();
  if (!snapshot) return Forward(snapshot);
  auto version = registry.DataVersion();
  if (!version) return Forward(version);
  auto skills = registry.AllSkills();
  if (!skills) return Forward(skills);
  Loaded out;
  out.data_version = *version;
  for (const registry::Skill& s : *skills) {
    Resource r{SkillURI(s), s.path, SkillDescription(s), s.path};
    out.resources[r.uri] = std::move(r);
  }
  return out;
}

}  // namespace

std::string SkillURI(const registry::Skill& skill) {
  std::string scope = skill.scopes.empty() ? "" : text::ReplaceAll(skill.scopes.front(), "/**", "");
  std::string package =
      skill.package_name.empty() ? "repo" : text::ReplaceAll(skill.package_name, "/", "_");
  return "quindle://skills/" + scope + "/" + package + "/" + skill.path;
}

std::string SkillDescription(const registry::Skill& skill) {
  std::vector<std::string> parts;
  if (!skill.name.empty()) parts.push_back(skill.name);
  if (!skill.description.empty()) parts.push_back(text::Shorten(skill.description, 120));
  parts.push_back("visibility=" + skill.visibility);
  if (!skill.package_name.empty()) {
    parts.push_back("package=" + skill.package_name + "@" + skill.package_version);
  }
  return text::Join(parts, " | ");
}

Server::Server(registry::Registry& registry, std::string repo_root, std::string version)
    : registry_(&registry), repo_root_(std::move(repo_root)), version_(std::move(version)) {}

Result<Server> Server::Start(registry::Registry& registry, std::string repo_root,
                             std::string version) {
  Server server(registry, std::move(repo_root), std::move(version));
  auto loaded = LoadResources(registry);
  if (!loaded) return Wrapped(loaded, "loading skills for MCP resources");
  server.resources_ = std::move(loaded->resources);
  server.data_version_ = loaded->data_version;
  return server;
}

std::vector<std::string> Server::CheckForChanges() {
  auto version = registry_->DataVersion();
  if (!version || *version == data_version_) return {};
  auto loaded = LoadResources(*registry_);
  if (!loaded) return {};
  std::vector<std::string> lines;
  if (loaded->resources != resources_) {
    resources_ = std::move(loaded->resources);
    lines.push_back(json::Dump(Notification("notifications/resources/list_changed"), -1));
  }
  bool complete = true;
  for (auto& [uri, last] : subscriptions_) {
    auto now = CurrentText(uri);
    if (!now) {
      complete = false;
      continue;
    }
    if (*now == last) continue;
    last = std::move(*now);
    json::Json params = json::Json::object();
    params["uri"] = uri;
    lines.push_back(json::Dump(Notification("notifications/resources/updated", params), -1));
  }
  // After a failed read the same registry state is looked at again next time; what was
  // already reported then compares equal and is not sent twice.
  if (complete) data_version_ = loaded->data_version;
  if (!initialized_) return {};
  return lines;
}

Result<std::optional<std::string>> Server::CurrentText(const std::string& uri) {
  auto it = resources_.find(uri);
  if (it == resources_.end()) return std::optional<std::string>();
  auto content = registry_->GetSkillContent(it->second.skill_path);
  if (!content) return Forward(content);
  return std::optional<std::string>(std::move(*content));
}

std::optional<std::string> Server::HandleLine(std::string_view line) {
  if (NestingDepth(line) > kMaxDepth) {
    return json::Dump(ErrorResponse(nullptr, kParseError, "Parse error: nesting too deep"), -1);
  }
  json::Json msg;
  try {
    msg = json::Json::parse(line);
  } catch (const json::Json::exception& e) {
    return json::Dump(ErrorResponse(nullptr, kParseError, "Parse error"), -1);
  }
  if (!msg.is_object()) {
    return json::Dump(ErrorResponse(nullptr, kInvalidRequest, "Invalid Request"), -1);
  }
  const bool has_id = msg.contains("id");
  json::Json id = has_id ? msg["id"] : json::Json(nullptr);
  if (has_id && !id.is_string() && !id.is_number() && !id.is_null()) {
    return json::Dump(ErrorResponse(nullptr, kInvalidRequest, "Invalid Request: bad id"), -1);
  }
  auto method = msg.find("method");
  if (method == msg.end() || !method->is_string()) {
    // A response to a request of ours (we send none) needs no answer either.
    if (has_id && (msg.contains("result") || msg.contains("error"))) return std::nullopt;
    return json::Dump(ErrorResponse(id, kInvalidRequest, "Invalid Request: missing method"), -1);
  }
  if (!has_id) return std::nullopt;  // notifications get no answer, whatever their method

  json::Json params = msg.contains("params") ? msg["params"] : json::Json::object();
  json::Json result;
  try {
    result = Dispatch(method->get<std::string>(), params);
  } catch (const RpcError& e) {
    return json::Dump(ErrorResponse(id, e.code, e.message), -1);
  }
  json::Json doc = json::Json::object();
  doc["jsonrpc"] = "2.0";
  doc["id"] = id;
  doc["result"] = std::move(result);
  return json::Dump(doc, -1);
}

json::Json Server::Dispatch(const std::string& method, const json::Json& params) {
  if (method == "initialize") {
    initialized_ = true;
    return Initialize();
  }
  if (method == "ping") return json::Json::object();
  if (method == "tools/list") return ToolsList();
  if (method == "tools/call") return ToolsCall(params);
  if (method == "resources/list") return ResourcesList();
  if (method == "resources/read") return ResourcesRead(params);
  if (method == "resources/subscribe") return ResourcesSubscribe(params);
  if (method == "resources/unsubscribe") return ResourcesUnsubscribe(params);
  if (method == "resources/templates/list") {
    json::Json r = json::Json::object();
    r["resourceTemplates"] = json::Json::array();
    return r;
  }
  throw RpcError{kMethodNotFound, "Method not found: " + method};
}

json::Json Server::Initialize() const {
  json::Json resources = json::Json::object();
  resources["subscribe"] = true;
  resources["listChanged"] = true;
  json::Json tools = json::Json::object();
  tools["listChanged"] = true;
  json::Json caps = json::Json::object();
  caps["resources"] = std::move(resources);
  caps["tools"] = std::move(tools);
  json::Json info = json::Json::object();
  info["name"] = "quindle";
  info["version"] = version_;
  json::Json r = json::Json::object();
  // Whatever the client asks for, this is the revision the server speaks.
  r["protocolVersion"] = kProtocolVersion;
  r["capabilities"] = std::move(caps);
  r["serverInfo"] = std::move(info);
  return r;
}

json::Json Server::ToolsList() const {
  json::Json r = json::Json::object();
  r["tools"] = json::Json::array({ToolDefinition()});
  return r;
}

json::Json Server::ToolsCall(const json::Json& params) {
  if (!params.is_object() || !params.contains("name") || !params["name"].is_string()) {
    throw RpcError{kInvalidParams, "invalid params: tools/call needs a tool name"};
  }
  const std::string name = params["name"].get<std::string>();
  if (name != kToolName)
    throw RpcError{kInvalidParams, "tool '" + name + "' not found: tool not found"};
  json::Json arguments = params.contains("arguments") ? params["arguments"] : json::Json::object();
  return HandleQuery(*registry_, repo_root_, arguments);
}

json::Json Server::ResourcesList() const {
  json::Json list = json::Json::array();
  for (const auto& [uri, r] : resources_) {
    json::Json item = json::Json::object();
    item["uri"] = r.uri;
    item["name"] = r.name;
    item["description"] = r.description;
    item["mimeType"] = "text/markdown";
    list.push_back(std::move(item));
  }
  json::Json out = json::Json::object();
  out["resources"] = std::move(list);
  return out;
}

json::Json Server::ResourcesRead(const json::Json& params) {
  const std::string uri = UriParam(params, "resources/read");
  auto it = resources_.find(uri);
  if (it == resources_.end()) {
    throw RpcError{kInvalidParams,
                   "handler not found for resource URI '" + uri + "': resource not found"};
  }
  auto content = registry_->GetSkillContent(it->second.skill_path);
  if (!content) throw RpcError{kInternalError, content.error().message};
  json::Json item = json::Json::object();
  item["uri"] = uri;
  item["mimeType"] = "text/markdown";
  item["text"] = *content;
  json::Json out = json::Json::object();
  out["contents"] = json::Json::array({std::move(item)});
  return out;
}

json::Json Server::ResourcesSubscribe(const json::Json& params) {
  const std::string uri = UriParam(params, "resources/subscribe");
  if (!resources_.contains(uri)) {
    throw RpcError{kInvalidParams, "unknown resource URI '" + uri + "': resource not found"};
  }
  if (!subscriptions_.contains(uri)) {
    // The text as the client can read it now: a later change to it is what gets reported.
    auto text = CurrentText(uri);
    if (!text) throw RpcError{kInternalError, text.error().message};
    subscriptions_[uri] = std::move(*text);
  }
  return json::Json::object();
}

json::Json Server::ResourcesUnsubscribe(const json::Json& params) {
  subscriptions_.erase(UriParam(params, "resources/unsubscribe"));
  return json::Json::object();
}

}  // namespace quindle::mcp
