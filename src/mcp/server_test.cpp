#include "mcp/server.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "tests/support/registry_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::mcp {
namespace {

using quindle::testing::FillRegistry;
using quindle::testing::MakeSkill;
using quindle::testing::TempDir;
using ::testing::HasSubstr;

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto reg = registry::Registry::Open(dir_.Path(".quindle/index.db"));
    ASSERT_TRUE(reg) << reg.error().message;
    reg_.emplace(std::move(*reg));
    FillRegistry(*reg_, {Forms("# Forms\n"), Auth()});
  }

  // The two skills the registry starts with, Forms with the given text.
  static registry::Skill Forms(std::string content) {
    registry::Skill forms = MakeSkill("skills/forms.md", {"src/components/**"}, {"ui"});
    forms.name = "Forms";
    forms.description = "Form widgets";
    forms.content = std::move(content);
    return forms;
  }
  static registry::Skill Auth() {
    registry::Skill auth = MakeSkill("skills/auth.md", {"**"}, {"auth"}, {"security"});
    auth.name = "Auth";
    auth.description = std::string(200, 'd');
    return auth;
  }

  Server Start() {
    auto s = Server::Start(*reg_, dir_.path(), "0.8.0");
    EXPECT_TRUE(s) << s.error().message;
    return std::move(*s);
  }

  // Sends one request and returns the parsed response.
  static json::Json Ask(Server& s, std::string_view line) {
    auto reply = s.HandleLine(line);
    EXPECT_TRUE(reply.has_value()) << line;
    return reply ? json::Json::parse(*reply) : json::Json();
  }

  static std::string CallText(Server& s, const std::string& arguments) {
    json::Json r = Ask(
        s,
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"quindle_query","arguments":)" +
            arguments + "}}");
    return r["result"]["content"][0]["text"].get<std::string>();
  }

  TempDir dir_;
  std::optional<registry::Registry> reg_;
};

TEST_F(ServerTest, InitializeAnnouncesTheServer) {
  Server s = Start();
  auto reply = s.HandleLine(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply,
            R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2024-11-05","capabilities":)"
            R"({"resources":{"subscribe":true,"listChanged":true},"tools":{"listChanged":true}},)"
            R"("serverInfo":{"name":"quindle","version":"0.8.0"}}})");
  EXPECT_FALSE(s.HandleLine(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
  EXPECT_FALSE(s.HandleLine(R"({"jsonrpc":"2.0","method":"anything/else"})"));
  EXPECT_EQ(*s.HandleLine(R"({"jsonrpc":"2.0","id":"p","method":"ping"})"),
            R"({"jsonrpc":"2.0","id":"p","result":{}})");
}

TEST_F(ServerTest, ToolListHasTheSchema) {
  Server s = Start();
  json::Json r = Ask(s, R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  const json::Json& tool = r["result"]["tools"][0];
  EXPECT_EQ(tool["name"], "quindle_query");
  std::vector<std::string> keys;
  for (const auto& [k, v] : tool["inputSchema"]["properties"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "topic", "tags", "package", "search", "format",
                                            "limit", "offset", "cursor"}));
  EXPECT_FALSE(tool["inputSchema"].contains("required"));
  EXPECT_EQ(tool["inputSchema"]["additionalProperties"], false);
  EXPECT_EQ(tool["inputSchema"]["properties"]["format"]["enum"],
            json::Json::array({"content", "summary"}));
}

TEST_F(ServerTest, ToolAnswersByResponseType) {
  Server s = Start();
  std::string vocab = CallText(s, "{}");
  EXPECT_THAT(vocab, ::testing::StartsWith("{\n  \"type\": \"vocabulary\""));
  EXPECT_THAT(vocab, HasSubstr("\"total_skills\": 2"));
  EXPECT_EQ(vocab.back(), '}');                             // no final newline
  EXPECT_EQ(CallText(s, R"({"topic": ["auth"]})"), vocab);  // a non-string counts as absent

  const std::string summary = CallText(s, R"({"search": "auth"})");
  EXPECT_EQ(summary, "1 skill matched.\n\n**skills/auth.md**\n  Name: Auth\n  Description: " +
                         std::string(200, 'd') +
                         "\n  Visibility: repo\n  Topics: auth\n  Tags: security\n\n");
  EXPECT_EQ(CallText(s, R"({"search": "auth", "format": "html"})"), summary);
  const std::string forms =
      "1 skill matched.\n\nSkill file: skills/forms.md\nName: Forms\n\n# Forms\n";
  EXPECT_EQ(CallText(s, R"({"search": "forms", "format": "content"})"), forms);
  EXPECT_EQ(CallText(s, R"({"path": "src/components/x.tsx", "topic": "ui"})"), forms);

  std::string outside = CallText(s, R"({"path": "../outside"})");
  EXPECT_THAT(outside, HasSubstr("\"type\": \"no_match\""));
  EXPECT_THAT(outside, HasSubstr("\"note\": \"path is outside this repository: ../outside\""));
}

TEST_F(ServerTest, ResourcesListTheSkillsAndReadsAreLive) {
  Server s = Start();
  json::Json list = Ask(s, R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})");
  const json::Json& resources = list["result"]["resources"];
  ASSERT_EQ(resources.size(), 2u);
  json::Json forms;
  for (const auto& r : resources) {
    if (r["name"] == "skills/forms.md") forms = r;
  }
  EXPECT_EQ(forms["uri"], "quindle://skills/src/components/repo/skills/forms.md");
  EXPECT_EQ(forms["description"], "Forms | Form widgets | visibility=repo");
  EXPECT_EQ(forms["mimeType"], "text/markdown");

  // A change of content is read at once, also before the list is looked at again.
  registry::Skill changed = MakeSkill("skills/forms.md", {"src/components/**"});
  changed.content = "# Forms v2\n";
  registry::Skill added = MakeSkill("skills/new.md", {"**"}, {"fresh"});
  FillRegistry(*reg_, {changed, added});
  json::Json read = Ask(
      s,
      R"({"jsonrpc":"2.0","id":4,"method":"resources/read","params":{"uri":"quindle://skills/src/components/repo/skills/forms.md"}})");
  EXPECT_EQ(read["result"]["contents"][0]["text"], "# Forms v2\n");
  EXPECT_EQ(read["result"]["contents"][0]["mimeType"], "text/markdown");
  EXPECT_THAT(CallText(s, R"({"topic": "fresh"})"), HasSubstr("skills/new.md"));
}

// A refresh is another process committing to the file; the server watches for exactly that.
TEST_F(ServerTest, ACommitOfAnotherConnectionIsAnnounced) {
  Server s = Start();
  const std::string forms = "quindle://skills/src/components/repo/skills/forms.md";
  const std::string auth = "quindle://skills/**/repo/skills/auth.md";
  const std::string list_changed =
      R"({"jsonrpc":"2.0","method":"notifications/resources/list_changed"})";
  auto updated = [](const std::string& uri) {
    return R"({"jsonrpc":"2.0","method":"notifications/resources/updated","params":{"uri":")" +
           uri + "\"}}";
  };
  auto subscribe = [&](const std::string& method, const std::string& uri) {
    return Ask(s, R"({"jsonrpc":"2.0","id":9,"method":"resources/)" + method +
                      R"(","params":{"uri":")" + uri + "\"}}");
  };
  auto writer = registry::Registry::Open(dir_.Path(".quindle/index.db"));
  ASSERT_TRUE(writer) << writer.error().message;
  const registry::Skill forms_v2 = Forms("# Forms v2\n");
  const registry::Skill auth_same = Auth();

  // Before the session is initialised nothing is sent, but the list follows the registry.
  FillRegistry(*writer, {forms_v2});
  EXPECT_THAT(s.CheckForChanges(), ::testing::IsEmpty());
  EXPECT_EQ(
      Ask(s, R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})")["result"]["resources"].size(),
      1u);

  Ask(s, R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})");
  FillRegistry(*writer, {forms_v2, auth_same});
  EXPECT_THAT(s.CheckForChanges(), ::testing::ElementsAre(list_changed));
  EXPECT_EQ(subscribe("subscribe", forms),
            json::Json::parse(R"({"jsonrpc":"2.0","id":9,"result":{}})"));
  EXPECT_EQ(subscribe("subscribe", auth)["result"], json::Json::object());
  EXPECT_THAT(s.CheckForChanges(), ::testing::IsEmpty());

  // Forms changes its text, a skill is added: one list change, one update.
  const registry::Skill forms_v3 = Forms("# Forms v3\n");
  FillRegistry(*writer, {forms_v3, auth_same, MakeSkill("skills/new.md", {"**"})});
  EXPECT_THAT(s.CheckForChanges(), ::testing::ElementsAre(list_changed, updated(forms)));
  EXPECT_EQ(
      Ask(s, R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})")["result"]["resources"].size(),
      3u);
  EXPECT_THAT(s.CheckForChanges(), ::testing::IsEmpty());

  // The same content written again is no change; a removed subscribed skill is one.
  FillRegistry(*writer, {forms_v3, auth_same, MakeSkill("skills/new.md", {"**"})});
  EXPECT_THAT(s.CheckForChanges(), ::testing::IsEmpty());
  FillRegistry(*writer, {forms_v3});
  EXPECT_THAT(s.CheckForChanges(), ::testing::ElementsAre(list_changed, updated(auth)));

  // After unsubscribing, a change of text alone sends nothing.
  EXPECT_EQ(subscribe("unsubscribe", forms)["result"], json::Json::object());
  FillRegistry(*writer, {forms_v2});
  EXPECT_THAT(s.CheckForChanges(), ::testing::IsEmpty());
}

TEST_F(ServerTest, ErrorsHaveTheirCodes) {
  Server s = Start();
  struct Case {
    std::string line;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"{not json", kParseError, ""},
      {"[1,2]", kInvalidRequest, ""},
      {R"({"jsonrpc":"2.0","id":1})", kInvalidRequest, ""},
      {R"({"jsonrpc":"2.0","id":1,"method":"prompts/list"})", kMethodNotFound, ""},
      {R"({"jsonrpc":"2.0","id":1,"method":"resources/subscribe","params":{"uri":"x"}})",
       kInvalidParams, "unknown resource URI 'x': resource not found"},
      {R"({"jsonrpc":"2.0","id":1,"method":"resources/unsubscribe"})", kInvalidParams,
       "invalid params: resources/unsubscribe needs a uri"},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"other"}})",
       kInvalidParams, "tool 'other' not found: tool not found"},
      {R"({"jsonrpc":"2.0","id":1,"method":"resources/read","params":{"uri":"quindle://nope"}})",
       kInvalidParams, "handler not found for resource URI 'quindle://nope': resource not found"},
      {std::string(100000, '['), kParseError, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 80));
    json::Json r = Ask(s, c.line);
    EXPECT_EQ(r["error"]["code"], c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(r["error"]["message"], c.message);
    }
    if (c.code == kParseError) {
      EXPECT_TRUE(r["id"].is_null());
    }
  }
}

TEST(SkillUriTest, UriAndDescriptionForms) {
  registry::Skill s;
  s.path = "docs/a.md";
  s.visibility = "public";
  s.package_name = "@acme/ui";
  s.package_version = "2.1.0";
  s.name = "Forms";
  s.description = "Form widgets";
  s.scopes = {"**", "src/**"};
  EXPECT_EQ(SkillURI(s), "quindle://skills/**/@acme_ui/docs/a.md");
  EXPECT_EQ(SkillDescription(s),
            "Forms | Form widgets | visibility=public | package=@acme/ui@2.1.0");
  s.scopes.clear();
  s.package_name.clear();
  s.name.clear();
  s.description.clear();
  EXPECT_EQ(SkillURI(s), "quindle://skills//repo/docs/a.md");
  EXPECT_EQ(SkillDescription(s), "visibility=public");
}

TEST_F(ServerTest, TransportKeepsAnsweringAfterBadAndHugeLines) {
  Server s = Start();
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  std::string input = "garbage\n{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n\n";
  input +=
      "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/"
      "call\",\"params\":{\"name\":\"quindle_query\",\"arguments\":{\"search\":\"";
  input += std::string(10 * 1024 * 1024, 'x');
  input +=
      "\"}}}\n{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}";  // last line without newline
  std::thread writer([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      ssize_t n = ::write(in[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    ::close(in[1]);
  });
  std::string output;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
      output.append(buf, static_cast<size_t>(n));
  });
  auto r = ServeFds(s, in[0], out[1], -1);
  ::close(out[1]);
  writer.join();
  reader.join();
  ::close(in[0]);
  ::close(out[0]);
  ASSERT_TRUE(r) << r.error().message;
  std::vector<std::string> lines;
  for (size_t start = 0, nl; (nl = output.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(output.substr(start, nl - start));
  }
  ASSERT_EQ(lines.size(), 4u) << output.substr(0, 500);
  EXPECT_THAT(lines[0], HasSubstr("-32700"));
  EXPECT_EQ(lines[1], R"({"jsonrpc":"2.0","id":1,"result":{}})");
  EXPECT_THAT(lines[2], HasSubstr("\"id\":2,\"result\""));
  EXPECT_EQ(lines[3], R"({"jsonrpc":"2.0","id":3,"result":{}})");
}

TEST_F(ServerTest, CancellationStopsTheLoop) {
  Server s = Start();
  int in[2], cancel[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(cancel), 0);
  ASSERT_EQ(::write(cancel[1], "x", 1), 1);
  int devnull = ::open("/dev/null", O_WRONLY);
  auto r = ServeFds(s, in[0], devnull, cancel[0]);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "context canceled");
  for (int fd : {in[0], in[1], cancel[0], cancel[1], devnull}) ::close(fd);
}

}  // namespace
}  // namespace quindle::mcp
