/*
 * Answers one line of JSON-RPC at a time and works out which change notifications go with the
 * answer. HandleLine checks a message, Dispatch runs the method, CheckForChanges reloads the
 * library, and Finish wraps the result, so notifications come out ahead of the response. Two kinds
 * of client state share the object: the session begun with initialize, in legacy_, and the streams
 * opened by subscriptions/listen, in listeners_. Both hold the last fingerprint of each watched
 * URI, which Notify compares with the current one. The server can also ask the client for its
 * roots, and the answer may switch the repository.
 */
#include "mcp/server.hpp"

#include <algorithm>

#include "mcp/names.hpp"
#include "mcp/tool.hpp"

namespace quindle::mcp {

namespace {

using json::Json;

constexpr size_t kMaxDepth = 512;
// OnResponse recognizes the answer to the server's roots/list request by this id.
constexpr std::string_view kRootsRequestId = "quindle-roots";
// How long a client may keep a listing or a read without asking again: nothing, since a
// refresh can change it at any time and the change notifications say when.
constexpr int64_t kContentTtlMs = 0;
// The capabilities and the tool do not change while the server runs.
constexpr int64_t kFixedTtlMs = 3600000;

// Nesting depth of a JSON text, counted without parsing so that hostile input is refused
// before it costs anything.
size_t NestingDepth(std::string_view text) {
  // Brackets inside strings do not count, and an escaped quote does not end a string, so
  // {"a":"[["} has depth 1. A closing bracket at depth 0 is ignored, which keeps the unsigned
  // counter from wrapping; the parser rejects such text later.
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

Result<std::string> UriParam(const Json& params, std::string_view method) {
  std::string uri = StringMember(params, "uri");
  if (uri.empty())
    return RpcFail(kInvalidParams, "invalid params: " + std::string(method) + " needs a uri");
  return uri;
}

// The skills extension methods carry cache hints in every revision, the base methods only in the
// stateless one.
bool Cacheable(std::string_view method, bool modern) {
  if (method.starts_with("skills/") || method == "resources/directory/read") return true;
  static constexpr std::string_view kBase[] = {"server/discover", "tools/list", "resources/list",
                                               "resources/read", "resources/templates/list"};
  return modern && std::find(std::begin(kBase), std::end(kBase), method) != std::end(kBase);
}

// The path of a file:// URI, percent-decoded; "" for any other URI.
std::string FilePath(const std::string& uri) {
  if (!uri.starts_with("file://")) return "";
  std::string rest = uri.substr(7);
  if (!rest.starts_with("/")) {
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return "";
    rest = rest.substr(slash);  // drop a host such as "localhost"
  }
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      out += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += rest[i];
    }
  }
  return out;
}

}  // namespace

// library_ is built from options_.repo_root because the parameter has been moved from, so options_
// must stay declared before library_ in the class. The first Reload looks for the registry, and
// taking the flag afterwards keeps that initial load from being announced as a change.
Server::Server(ServerOptions options) : options_(std::move(options)), library_(options_.repo_root) {
  library_.Reload();
  library_.TakeContentMoved();
}

// Returns the lines to write, in order. The list may be empty, as for most notifications, or hold
// several lines when changes are reported along with a response.
std::vector<std::string> Server::HandleLine(std::string_view line) {
  std::vector<std::string> lines;
  if (NestingDepth(line) > kMaxDepth) {
    lines.push_back(
        json::Dump(ErrorResponse(nullptr, kParseError, "Parse error: nesting too deep"), -1));
    return lines;
  }
  Json msg;
  try {
    msg = Json::parse(line);
  } catch (const Json::exception&) {
    lines.push_back(json::Dump(ErrorResponse(nullptr, kParseError, "Parse error"), -1));
    return lines;
  }
  if (!msg.is_object()) {
    lines.push_back(json::Dump(ErrorResponse(nullptr, kInvalidRequest, "Invalid Request"), -1));
    return lines;
  }
  // An explicit null id still makes the message a request that gets an answer; only a missing id
  // makes it a notification.
  const bool has_id = msg.contains("id");
  Json id = has_id ? msg["id"] : Json(nullptr);
  if (has_id && !id.is_string() && !id.is_number() && !id.is_null()) {
    lines.push_back(
        json::Dump(ErrorResponse(nullptr, kInvalidRequest, "Invalid Request: bad id"), -1));
    return lines;
  }
  auto method = msg.find("method");
  if (method == msg.end() || !method->is_string()) {
    // A message with an id and a result or error but no method is a client's answer to the server.
    // OnResponse may switch the repository, so the changes are looked for at once.
    if (has_id && (msg.contains("result") || msg.contains("error"))) {
      OnResponse(msg);
      return CheckForChanges();
    }
    lines.push_back(
        json::Dump(ErrorResponse(id, kInvalidRequest, "Invalid Request: missing method"), -1));
    return lines;
  }
  // Missing params become an empty object, but params of another type pass through unchanged, so
  // later code must check is_object before looking inside.
  Request request{id, method->get<std::string>(),
                  msg.contains("params") ? msg["params"] : Json::object(), false};
  if (!has_id) {
    OnNotification(request.method, request.params, lines);
    return lines;
  }
  const Json meta = request.params.is_object() && request.params.contains("_meta")
                        ? request.params["_meta"]
                        : Json::object();
  const std::string version = StringMember(meta, kMetaVersion);
  // A missing version passes here; CheckMeta decides whether the request may do without one.
  if (!version.empty() && version != kModernVersion && !IsLegacyVersion(version)) {
    Json data = Json::object();
    data["supported"] = SupportedVersions();
    data["requested"] = version;
    lines.push_back(json::Dump(
        ErrorResponse(id, kUnsupportedVersion, "Unsupported protocol version", data), -1));
    return lines;
  }
  // An initialize that names the stateless version is not marked modern, but it is still refused
  // below, because that check looks at version and not at this flag.
  request.modern = version == kModernVersion && request.method != "initialize";
  // This runs before the check for removed methods, so a stateless ping without client
  // capabilities fails with invalid params, not with method not found.
  if (auto refused = CheckMeta(request, meta, version)) {
    lines.push_back(json::Dump(ErrorResponse(id, kInvalidParams, *refused), -1));
    return lines;
  }
  // The stateless revision has no handshake, no ping and no per-resource subscriptions.
  static constexpr std::string_view kRemoved[] = {"initialize", "ping", "logging/setLevel",
                                                  "resources/subscribe", "resources/unsubscribe"};
  if (version == kModernVersion &&
      std::find(std::begin(kRemoved), std::end(kRemoved), request.method) != std::end(kRemoved)) {
    lines.push_back(json::Dump(ErrorResponse(id, kMethodNotFound,
                                             "Method not found: " + request.method + " (" +
                                                 std::string(kModernVersion) + ")"),
                               -1));
    return lines;
  }
  Result<Json> result = Dispatch(request, lines);
  // A read that found a skill changed on disk is answered only after the hosts heard of it.
  std::vector<std::string> changes = CheckForChanges();
  lines.insert(lines.begin(), changes.begin(), changes.end());
  // Listen has already written its acknowledgement, so its empty result is dropped. A failed
  // listen goes on to Finish and gets an ordinary error response.
  if (request.method == "subscriptions/listen" && result) return lines;  // the stream stays open
  lines.push_back(Finish(request, std::move(result)));
  return lines;
}

// Returns the text of the refusal, or nullopt when the request may go on. An initialize passes in
// any case, and so does a ping that names no version, even before a session exists.
std::optional<std::string> Server::CheckMeta(const Request& request, const Json& meta,
                                             const std::string& version) const {
  const std::string& m = request.method;
  if (m == "initialize" || (m == "ping" && version.empty())) return std::nullopt;
  // Outside a legacy session every request says which revision it speaks; so does the probe.
  if (version.empty() && (!legacy_session_ || m == "server/discover")) {
    return "invalid params: _meta has no " + std::string(kMetaVersion) +
           "; name the protocol revision in each request, or begin with initialize";
  }
  // An empty capabilities object is enough. contains has to come first, since operator[] on a
  // const Json must not be given a missing key.
  if (version == kModernVersion &&
      !(meta.contains(kMetaClientCaps) && meta[kMetaClientCaps].is_object())) {
    return "invalid params: _meta has no " + std::string(kMetaClientCaps);
  }
  return std::nullopt;
}

// Completes what a handler returned with the members its revision expects and serializes it.
// Results must be JSON objects, since members are added by key.
std::string Server::Finish(const Request& request, Result<Json> result) const {
  if (!result) {
    // Handlers put JSON-RPC codes, which are negative, in Error::code. Zero or a positive code
    // comes from some other failure and is sent as kInternalError.
    const int code = result.error().code < 0 ? result.error().code : kInternalError;
    Json data;
    // A resource that is not served: the URI it was asked by goes with the error.
    if (code == kInvalidParams && request.method == "resources/read") {
      data = Json::object();
      data["uri"] = StringMember(request.params, "uri");
    }
    return json::Dump(ErrorResponse(request.id, code, result.error().message, std::move(data)), -1);
  }
  Json& r = *result;
  const bool extension =
      request.method.starts_with("skills/") || request.method == "resources/directory/read";
  if (request.modern || extension) r["resultType"] = "complete";
  if (Cacheable(request.method, request.modern)) {
    const bool fixed = request.method == "server/discover" || request.method == "tools/list";
    r["ttlMs"] = fixed ? kFixedTtlMs : kContentTtlMs;
    r["cacheScope"] = "private";
  }
  if (request.modern) {
    Json info = Json::object();
    info["name"] = "quindle";
    info["version"] = options_.version;
    // A _meta the handler already filled is kept, and the server info is added to it.
    if (!r.contains("_meta")) r["_meta"] = Json::object();
    r["_meta"][std::string(kMetaServerInfo)] = std::move(info);
  }
  Json doc = Json::object();
  doc["jsonrpc"] = "2.0";
  doc["id"] = request.id;
  doc["result"] = std::move(r);
  return json::Dump(doc, -1);
}

// Maps a method name to its handler; an unknown name ends in kMethodNotFound. Handlers return a
// bare result or error for Finish to wrap, and lines is passed on to Listen alone, which has to
// write its acknowledgement itself.
Result<Json> Server::Dispatch(Request& request, std::vector<std::string>& lines) {
  const std::string& m = request.method;
  const Json& p = request.params;
  if (m == "initialize") return Initialize(p);
  if (m == "server/discover") return Discover();
  if (m == "ping") return Json::object();
  if (m == "tools/list") return ToolsList();
  if (m == "tools/call") return ToolsCall(p, request.modern);
  if (m == "resources/list") return library_.ListResources(p);
  if (m == "resources/templates/list") {
    // There are no templates, so the client gets an empty list and not an unknown method error.
    Json r = Json::object();
    r["resourceTemplates"] = Json::array();
    return r;
  }
  if (m == "resources/read") {
    auto uri = UriParam(p, m);
    if (!uri) return Forward(uri);
    return library_.ReadResource(*uri);
  }
  if (m == "resources/subscribe") return Subscribe(p, true);
  if (m == "resources/unsubscribe") return Subscribe(p, false);
  if (m == "subscriptions/listen") return Listen(request, lines);
  if (m == "skills/list") return library_.ListSkills(p);
  if (m == "skills/get") {
    auto uri = UriParam(p, m);
    if (!uri) return Forward(uri);
    return library_.GetSkill(*uri);
  }
  if (m == "resources/directory/read") {
    auto uri = UriParam(p, m);
    if (!uri) return Forward(uri);
    return library_.ReadDirectory(*uri);
  }
  return RpcFail(kMethodNotFound, "Method not found: " + m);
}

// Initialize and Discover both send this, so clients of either kind see the same capabilities.
Json Server::Capabilities() const {
  Json resources = Json::object();
  resources["subscribe"] = true;
  resources["listChanged"] = true;
  Json tools = Json::object();
  tools["listChanged"] = true;
  Json skills = Json::object();
  skills["directoryRead"] = true;
  Json caps = Json::object();
  caps["resources"] = std::move(resources);
  caps["tools"] = std::move(tools);
  caps["extensions"] = Json::object();
  caps["extensions"][std::string(kSkillsExtension)] = std::move(skills);
  return caps;
}

// Starts the legacy session: from here on CheckMeta accepts requests without a version, and Notify
// reports to legacy_. An unknown or stateless version is answered with the newest legacy one, so
// asking for "2026-07-28" yields "2025-11-25".
Json Server::Initialize(const Json& params) {
  const std::string asked = StringMember(params, "protocolVersion");
  legacy_version_ = IsLegacyVersion(asked) ? asked : std::string(kLegacyVersions.front());
  legacy_session_ = true;
  legacy_.list_changed = true;
  if (params.is_object() && params.contains("capabilities") && params["capabilities"].is_object()) {
    // Kept for OnNotification, which asks for roots only if the client announced them.
    client_capabilities_ = params["capabilities"];
  }
  Json info = Json::object();
  info["name"] = "quindle";
  info["version"] = options_.version;
  Json r = Json::object();
  r["protocolVersion"] = legacy_version_;
  r["capabilities"] = Capabilities();
  r["serverInfo"] = std::move(info);
  return r;
}

Json Server::Discover() const {
  Json r = Json::object();
  r["supportedVersions"] = SupportedVersions();
  r["capabilities"] = Capabilities();
  return r;
}

Json Server::ToolsList() const {
  Json r = Json::object();
  r["tools"] = Json::array({ToolDefinition()});
  return r;
}

Result<Json> Server::ToolsCall(const Json& params, bool modern) {
  // Resource links came with 2025-06-18; older sessions get the text alone.
  const bool links = modern || !legacy_session_ || legacy_version_ >= "2025-06-18";
  const std::string name = StringMember(params, "name");
  if (name.empty()) return RpcFail(kInvalidParams, "invalid params: tools/call needs a tool name");
  if (name != kToolName)
    return RpcFail(kInvalidParams, "tool '" + name + "' not found: tool not found");
  Json arguments = params.contains("arguments") ? params["arguments"] : Json::object();
  return library_.CallTool(arguments, links);
}

Result<Json> Server::Subscribe(const Json& params, bool on) {
  auto uri = UriParam(params, on ? "resources/subscribe" : "resources/unsubscribe");
  if (!uri) return Forward(uri);
  // Unsubscribing does not check that the URI is served, so a client can drop a resource that has
  // since gone. Erasing an unknown URI does nothing and still succeeds.
  if (!on) {
    legacy_.uris.erase(*uri);
    return Json::object();
  }
  if (!library_.Serves(*uri)) {
    return RpcFail(kInvalidParams, "unknown resource URI '" + *uri + "': resource not found");
  }
  // Subscribing again keeps the older fingerprint. Replacing it would hide a change that has not
  // been reported yet.
  if (!legacy_.uris.contains(*uri)) {
    // What the client can read now: a later change to it is what gets reported.
    auto now = library_.Fingerprint(*uri);
    if (!now) return RpcFail(kInternalError, now.error().message);
    legacy_.uris[*uri] = std::move(*now);
  }
  return Json::object();
}

// Opens a notification stream under the request's own id. What was granted is collected in agreed
// and sent back in the acknowledgement. The listener is stored as the last step, so a fingerprint
// that fails halfway leaves neither a listener nor an acknowledgement behind.
Result<Json> Server::Listen(const Request& request, std::vector<std::string>& lines) {
  const Json filter = request.params.is_object() && request.params.contains("notifications")
                          ? request.params["notifications"]
                          : Json::object();
  Listener l;
  // The id is stored as JSON text, which keeps the number 7 and the string "7" apart.
  // OnNotification compares this text to cancel the stream, and Notify parses it back.
  l.id = json::Dump(request.id, -1);
  Json agreed = Json::object();
  if (filter.is_object() && filter.value("resourcesListChanged", false)) {
    l.list_changed = true;
    agreed["resourcesListChanged"] = true;
  }
  if (filter.is_object() && filter.value("toolsListChanged", false))
    agreed["toolsListChanged"] = true;
  if (filter.is_object() && filter.contains("resourceSubscriptions") &&
      filter["resourceSubscriptions"].is_array()) {
    Json uris = Json::array();
    for (const Json& u : filter["resourceSubscriptions"]) {
      if (!u.is_string()) continue;
      // Unlike Subscribe, this accepts a URI that is not served now. Its fingerprint is then
      // nullopt, so the resource appearing later counts as an update.
      auto now = library_.Fingerprint(u.get<std::string>());
      if (!now) return RpcFail(kInternalError, now.error().message);
      l.uris[u.get<std::string>()] = std::move(*now);
      uris.push_back(u);
    }
    agreed["resourceSubscriptions"] = std::move(uris);
  }
  Json params = Json::object();
  params["_meta"] = Json::object();
  params["_meta"][std::string(kMetaSubscription)] = request.id;
  params["notifications"] = std::move(agreed);
  lines.push_back(json::Dump(Notification("notifications/subscriptions/acknowledged", params), -1));
  listeners_.push_back(std::move(l));
  return Json::object();
}

void Server::OnNotification(const std::string& method, const Json& params,
                            std::vector<std::string>& lines) {
  if (method == "notifications/cancelled") {
    const Json id =
        params.is_object() && params.contains("requestId") ? params["requestId"] : Json();
    const std::string text = json::Dump(id, -1);
    // Comparing the serialized ids closes the stream opened by that request. A cancellation that
    // matches no listener changes nothing.
    std::erase_if(listeners_, [&](const Listener& l) { return l.id == text; });
    return;
  }
  const bool roots_changed = method == "notifications/roots/list_changed";
  // Roots are asked for only if no root was given explicitly, the client announced the capability
  // in initialize, and there is a function to turn a directory into a repository.
  if ((method == "notifications/initialized" || roots_changed) && !options_.root_explicit &&
      client_capabilities_.contains("roots") && options_.find_repo_root) {
    Json request = Json::object();
    request["jsonrpc"] = "2.0";
    request["id"] = kRootsRequestId;
    request["method"] = "roots/list";
    lines.push_back(json::Dump(request, -1));
    // Lets OnResponse accept one answer; without it the reply would be ignored.
    roots_asked_ = true;
  }
}

void Server::OnResponse(const Json& msg) {
  // Only the answer to the server's own question may choose the repository: a response
  // nobody asked for (or one after the root was given) changes nothing.
  if (!roots_asked_ || msg["id"] != Json(kRootsRequestId)) return;
  // Cleared before the answer is looked at, so an error or a malformed result uses up the question
  // too. The next roots notification asks again.
  roots_asked_ = false;
  if (!msg.contains("result")) return;
  const Json& roots =
      msg["result"].is_object() ? msg["result"].value("roots", Json::array()) : Json::array();
  if (!roots.is_array()) return;
  // The first root with a usable file path decides, and the rest are ignored. Roots with another
  // scheme, or with no path after the host, are skipped.
  for (const Json& root : roots) {
    const std::string dir = FilePath(StringMember(root, "uri"));
    if (dir.empty()) continue;
    const std::string repo = options_.find_repo_root(dir);
    // Setting the same root again is avoided, so the open library is left as it is. After a
    // switch, the CheckForChanges call in HandleLine reads the new registry.
    if (repo != library_.RepoRoot()) library_.SetRepoRoot(repo);
    return;
  }
}

// Reload has to run before TakeContentMoved, which reports what that Reload saw. The flag is taken
// even when the lists changed, so it cannot linger and cause a second report. If only contents
// moved, Notify gets false and sends just the updates for watched URIs.
std::vector<std::string> Server::CheckForChanges() {
  const bool list_changed = library_.Reload();
  const bool moved = library_.TakeContentMoved();
  if (!list_changed && !moved) return {};
  return Notify(list_changed);
}

// Tells the legacy session and each open stream what they asked to hear. list_changed covers the
// resource list, while watched URIs are checked one by one, so a registry change that left a
// resource's content alone sends no update for it.
std::vector<std::string> Server::Notify(bool list_changed) {
  std::vector<std::string> lines;
  auto tell = [&](Listener& l, bool tagged) {
    auto send = [&](std::string_view method, Json params) {
      // Stream notifications carry the id of the request that opened them, parsed back to its
      // original JSON type. The legacy session gets none, and its empty params are left out of the
      // message.
      if (tagged) {
        params["_meta"] = Json::object();
        params["_meta"][std::string(kMetaSubscription)] = Json::parse(l.id);
      }
      lines.push_back(json::Dump(Notification(method, params.empty() ? Json() : params), -1));
    };
    if (list_changed && l.list_changed)
      send("notifications/resources/list_changed", Json::object());
    for (auto& [uri, last] : l.uris) {
      auto now = library_.Fingerprint(uri);
      // If the fingerprint cannot be read, the old one stays, so the change can still be found on
      // a later call. A resource that is no longer served gives nullopt, which differs from a
      // stored digest and is reported as an update.
      if (!now || *now == last) continue;
      // Stored before sending, so the same change is not reported again next time.
      last = std::move(*now);
      Json params = Json::object();
      params["uri"] = uri;
      send("notifications/resources/updated", std::move(params));
    }
  };
  if (legacy_session_) tell(legacy_, false);
  for (Listener& l : listeners_) tell(l, true);
  return lines;
}

}  // namespace quindle::mcp
