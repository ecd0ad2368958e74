/*
 * Builds the JSON-RPC envelopes the server sends, looks up protocol revisions and reads string
 * members from messages of any shape. The functions keep no state and return values that the
 * caller serializes.
 */
#include "mcp/protocol.hpp"

#include <algorithm>

namespace quindle::mcp {

json::Json SupportedVersions() {
  json::Json out = json::Json::array({kModernVersion});
  for (std::string_view v : kLegacyVersions) out.push_back(v);
  return out;
}

bool IsLegacyVersion(std::string_view version) {
  return std::find(kLegacyVersions.begin(), kLegacyVersions.end(), version) !=
         kLegacyVersions.end();
}

json::Json ErrorResponse(const json::Json& id, int code, const std::string& message,
                         json::Json data) {
  json::Json err = json::Json::object();
  err["code"] = code;
  err["message"] = message;
  // A null data is left out, so the client sees no "data" member instead of a null one.
  if (!data.is_null()) err["data"] = std::move(data);
  json::Json doc = json::Json::object();
  doc["jsonrpc"] = "2.0";
  doc["id"] = id;
  doc["error"] = std::move(err);
  return doc;
}

json::Json Notification(std::string_view method, json::Json params) {
  json::Json doc = json::Json::object();
  doc["jsonrpc"] = "2.0";
  doc["method"] = method;
  if (!params.is_null()) doc["params"] = std::move(params);
  return doc;
}

std::string StringMember(const json::Json& object, std::string_view key) {
  // Checked before find, so params of another JSON type read as having no member.
  if (!object.is_object()) return "";
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

}  // namespace quindle::mcp
