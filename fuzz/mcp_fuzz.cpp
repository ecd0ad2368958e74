// One line from an MCP client against a small registry: the server answers with exactly one
// well-formed JSON-RPC response (a result or an error, with the request's id), or with
// nothing for a notification or a client's response.
#include <nlohmann/json.hpp>

#include "base/path.hpp"
#include "fuzz/fuzz_support.hpp"
#include "mcp/server.hpp"
#include "registry/registry.hpp"
#include "tests/support/registry_fixture.hpp"

using namespace quindle;

namespace {

// A repository skill whose name, description and body the fuzzer's inputs can ask about.
registry::Skill MakeSkill(std::string path, std::string name, std::vector<std::string> scopes,
                          std::vector<std::string> topics, std::vector<std::string> tags) {
  // Both strings must be made before the call below moves name away; text derived from it
  // afterwards could come out without the name.
  std::string description = "About " + name;
  std::string content = "# " + name + "\n\nUse it well.\n";
  return testing::MakeSkill(std::move(path), std::move(scopes), std::move(topics), std::move(tags),
                            {.name = std::move(name),
                             .description = std::move(description),
                             .content = std::move(content)});
}

// Builds the registry and the server on the first call and returns the same server from then on,
// so the inputs of one process share its state. Neither object is deleted. reg is declared first
// so that the index is filled before a server is made over the same directory.
mcp::Server& TheServer() {
  static registry::Registry* reg = [] {
    auto opened = registry::Registry::Open(path::Join(fuzz::ScratchDir(), ".quindle/index.db"));
    fuzz::Require(opened.has_value(), "the registry opens");
    auto* r = new registry::Registry(std::move(*opened));
    registry::Skill dep = MakeSkill("node_modules/ui-kit/quindle/public/forms.md", "Forms",
                                    {"src/components/**"}, {"ui"}, {"react"});
    // MakeSkill has no parameters for the package fields, so they are set here, before dep goes
    // into the list handed to FillRegistry.
    dep.package_name = "ui-kit";
    dep.package_version = "1.2.0";
    dep.visibility = "public";
    dep.source_type = "dependency";
    testing::FillRegistry(
        *r,
        {MakeSkill("skills/auth.md", "Auth", {"**"}, {"auth", "security"}, {"backend"}),
         MakeSkill("skills/api.md", "API", {"src/api/*.ts", "src/{a,b}/**"}, {"http"}, {}), dep});
    return r;
  }();
  static mcp::Server* server = [] {
    (void)reg;
    return new mcp::Server(mcp::ServerOptions{.repo_root = fuzz::ScratchDir(),
                                              .version = "0.8.0",
                                              .root_explicit = true,
                                              .find_repo_root = nullptr});
  }();
  return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line = fuzz::AsText(data, size);
  if (line.find('\n') != std::string_view::npos) return 0;  // the transport splits lines
  const std::vector<std::string> lines = TheServer().HandleLine(line);
  // With exceptions off, malformed text gives a discarded value, for which is_object() is false.
  // Such a line therefore fails the check for silence below: it has to be answered.
  const nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
  // Notifications of the server come first; the answer, when there is one, is the last line.
  if (lines.empty() || nlohmann::json::parse(lines.back(), nullptr, false).contains("method")) {
    // The contains tests come before request["method"] because indexing a const object by a
    // missing key is undefined. For example, {"method":"x"} may go unanswered, while
    // {"id":1,"method":"x"} may not.
    fuzz::Require(request.is_object() && (!request.contains("id") || !request.contains("method") ||
                                          !request["method"].is_string() ||
                                          request["method"] == "subscriptions/listen"),
                  "only notifications, responses and open streams go unanswered");
    return 0;
  }
  const std::optional<std::string> reply = lines.back();
  fuzz::Require(reply->find('\n') == std::string::npos, "an answer is one line");
  const nlohmann::json r = nlohmann::json::parse(*reply, nullptr, false);
  // This has to come before the calls to value() below, which throws on anything but an object.
  fuzz::Require(r.is_object(), "an answer is a JSON object");
  fuzz::Require(r.value("jsonrpc", "") == "2.0", "an answer is JSON-RPC 2.0");
  fuzz::Require(r.contains("id"), "an answer carries an id");
  // On two booleans != is an exclusive or, so an answer with both members fails just as one with
  // neither does.
  fuzz::Require(r.contains("result") != r.contains("error"), "an answer is a result or an error");
  if (r.contains("error")) {
    fuzz::Require(r["error"].is_object() && r["error"].contains("code") &&
                      r["error"]["code"].is_number_integer() && r["error"].contains("message") &&
                      r["error"]["message"].is_string(),
                  "an error has a code and a message");
  }
  // Only results are held to the request's id. An error needs some id, but its value is not
  // compared here.
  if (request.is_object() && request.contains("id") && r.contains("result")) {
    fuzz::Require(r["id"] == request["id"], "a result answers the request's id");
  }
  return 0;
}
