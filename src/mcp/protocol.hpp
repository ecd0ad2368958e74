#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

// The JSON-RPC and MCP vocabulary the server speaks: revisions, error codes, reserved keys.
namespace quindle::mcp {

// The stateless revision, where every request names its version in _meta.
inline constexpr std::string_view kModernVersion = "2026-07-28";
// The revisions that begin with an initialize handshake, newest first.
inline constexpr std::array<std::string_view, 4> kLegacyVersions = {"2025-11-25", "2025-06-18",
                                                                    "2025-03-26", "2024-11-05"};

inline constexpr std::string_view kToolName = "quindle_query";
inline constexpr std::string_view kSkillsExtension = "io.modelcontextprotocol/skills";

inline constexpr std::string_view kMetaVersion = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view kMetaClientCaps = "io.modelcontextprotocol/clientCapabilities";
inline constexpr std::string_view kMetaServerInfo = "io.modelcontextprotocol/serverInfo";
inline constexpr std::string_view kMetaSubscription = "io.modelcontextprotocol/subscriptionId";

// JSON-RPC error codes, carried in Error::code by the handlers.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kUnsupportedVersion = -32022;

// A failure that reaches the client as a JSON-RPC error with this code.
inline std::unexpected<Error> RpcFail(int code, std::string message) {
  return std::unexpected(Error{std::move(message), code});
}

// Every supported revision, the stateless one first.
json::Json SupportedVersions();
bool IsLegacyVersion(std::string_view version);

json::Json ErrorResponse(const json::Json& id, int code, const std::string& message,
                         json::Json data = nullptr);
json::Json Notification(std::string_view method, json::Json params = nullptr);

// A string member of an object, or "" when it is missing or not a string.
std::string StringMember(const json::Json& object, std::string_view key);

}  // namespace quindle::mcp
