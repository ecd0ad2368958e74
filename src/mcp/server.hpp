#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "mcp/library.hpp"
#include "mcp/protocol.hpp"

// The MCP server: JSON-RPC 2.0, one compact JSON object per line, in both protocol eras at
// once. A client that opens with "initialize" gets a session of the legacy revision it asks
// for (2024-11-05 to 2025-11-25); a request that names 2026-07-28 in its _meta is served
// statelessly by that revision. Every skill is offered as a resource, through the skills
// extension, and to the quindle_query tool.
namespace quindle::mcp {

struct ServerOptions {
  std::string repo_root;
  std::string version;
  // Whether the repository was named explicitly (--root or the environment); if not, the
  // client's roots, when it offers them, choose the repository.
  bool root_explicit = false;
  // The repository that holds a directory a client names as its root.
  std::function<std::string(const std::string&)> find_repo_root;
};

class Server {
 public:
  explicit Server(ServerOptions options);

  // Answers one input line: the lines to write, in order (notifications the answer depends on
  // first, then the response); none for a notification or a response without a reply.
  std::vector<std::string> HandleLine(std::string_view line);

  // Looks whether the registry changed (a refresh by another process, a registry that
  // appeared, was deleted or created again) and returns the notifications to send, each
  // era's way: to the legacy session once it is initialised, and on every open
  // subscriptions/listen stream that asked for them.
  std::vector<std::string> CheckForChanges();

 private:
  struct Request {
    json::Json id;
    std::string method;
    json::Json params;
    bool modern = false;  // _meta names the stateless revision
  };
  // Who hears of changes: the legacy session (id null) or one subscriptions/listen stream.
  struct Listener {
    std::string id;  // the JSON id of the stream's request as compact JSON text; "" for none
    bool list_changed = false;
    std::map<std::string, std::optional<std::string>> uris;  // with the digest last reported
  };

  Result<json::Json> Dispatch(Request& request, std::vector<std::string>& lines);
  // Why a request cannot be served in the era it names (its _meta lacks what that needs).
  std::optional<std::string> CheckMeta(const Request& request, const json::Json& meta,
                                       const std::string& version) const;
  json::Json Capabilities() const;
  json::Json Initialize(const json::Json& params);
  json::Json Discover() const;
  json::Json ToolsList() const;
  Result<json::Json> ToolsCall(const json::Json& params, bool modern);
  Result<json::Json> Subscribe(const json::Json& params, bool on);
  Result<json::Json> Listen(const Request& request, std::vector<std::string>& lines);
  void OnNotification(const std::string& method, const json::Json& params,
                      std::vector<std::string>& lines);
  void OnResponse(const json::Json& msg);
  // The notifications of a change, for every listener.
  std::vector<std::string> Notify(bool list_changed);
  std::string Finish(const Request& request, Result<json::Json> result) const;

  ServerOptions options_;
  Library library_;
  bool legacy_session_ = false;  // "initialize" was answered
  std::string legacy_version_;
  json::Json client_capabilities_ = json::Json::object();
  bool roots_asked_ = false;  // a roots/list request awaits its answer
  Listener legacy_;
  std::vector<Listener> listeners_;
};

}  // namespace quindle::mcp
