/*
 * Drives the MCP server through its text interface: a test passes one JSON line to HandleLine and
 * compares the lines that come back, either as exact text or parsed. A fixture keeps a registry
 * file in a temporary directory, and the server under test is pointed at that same directory, so
 * rewriting the registry or a file there is how a test makes a change. CheckForChanges then has to
 * turn that change into notifications for the legacy session or for open listen streams. Two tests
 * go through ServeFds instead, with pipes in place of standard input and output. Legacy behaviour
 * needs an "initialize" first, while stateless requests carry their revision in _meta and work on
 * a fresh server.
 */
#include "mcp/server.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <tuple>

#include "mcp/catalogue.hpp"
#include "mcp/transport.hpp"
#include "tests/support/registry_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::mcp {
namespace {

using quindle::testing::FillRegistry;
using quindle::testing::MakeSkill;
using quindle::testing::TempDir;
using ::testing::HasSubstr;

// Owns the repository directory and a registry connection that stays open for the whole test.
// Servers are made by Bare or Start inside each test, after SetUp has filled the registry, so they
// start with two skills, listed as four resources.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto reg = registry::Registry::Open(dir_.Path(".quindle/index.db"));
    ASSERT_TRUE(reg) << reg.error().message;
    // Open hands back a result object, so the registry is moved out of it into the optional, which
    // was empty until now because the file path depends on dir_.
    reg_.emplace(std::move(*reg));
    FillRegistry(*reg_, {Forms("# Forms\n"), Auth()});
  }

  // The two skills the registry starts with, Forms with the given text.
  static registry::Skill Forms(std::string content) {
    // The scope ends up in the resource URI as "src/components", and the topic "ui" is what tells
    // this skill from Auth when a path matches both.
    registry::Skill forms = MakeSkill("skills/forms.md", {"src/components/**"}, {"ui"});
    forms.name = "Forms";
    forms.description = "Form widgets";
    forms.content = std::move(content);
    return forms;
  }
  static registry::Skill Auth() {
    // The scope "**" matches any path in the repository, so a query by path alone would find this
    // skill too.
    registry::Skill auth = MakeSkill("skills/auth.md", {"**"}, {"auth"}, {"security"});
    auth.name = "Auth";
    // Long enough to show that a summary prints the description in full; the tool test expects all
    // 200 characters back.
    auth.description = std::string(200, 'd');
    return auth;
  }

  // A server before any request.
  Server Bare() {
    // With root_explicit set the client's roots have no say in the repository, so these servers
    // can do without a find_repo_root function.
    return Server(ServerOptions{.repo_root = dir_.path(),
                                .version = "0.8.0",
                                .root_explicit = true,
                                .find_repo_root = nullptr});
  }
  // A server whose client has begun a legacy session.
  Server Start() {
    // The empty params name no revision and no client capabilities. The answer is dropped, and
    // "notifications/initialized" is not sent, so tests that depend on that step have to send it
    // themselves.
    Server s = Bare();
    s.HandleLine(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
    return s;
  }

  // Sends one request and returns the parsed response, the last line of the answer.
  static json::Json Ask(Server& s, std::string_view line) {
    // Notifications come before the response, so the last line is the one to parse. An empty
    // answer fails the test and yields a null value, because back() on an empty vector is
    // undefined.
    auto lines = s.HandleLine(line);
    EXPECT_FALSE(lines.empty()) << line;
    return lines.empty() ? json::Json() : json::Json::parse(lines.back());
  }

  // Calls quindle_query and returns the text of the first content item. The arguments are pasted
  // in as raw JSON, so they must be a complete object such as {}. Later items, which may be
  // resource links, are ignored.
  static std::string CallText(Server& s, const std::string& arguments) {
    json::Json r = Ask(
        s,
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"quindle_query","arguments":)" +
            arguments + "}}");
    return r["result"]["content"][0]["text"].get<std::string>();
  }

  // Members are destroyed in reverse order, so the registry goes before the directory object that
  // holds its file. Keep dir_ declared first.
  TempDir dir_;
  std::optional<registry::Registry> reg_;
};

TEST_F(ServerTest, InitializeAnnouncesTheServer) {
  Server s = Bare();
  // A revision the server does not know gets the newest one it speaks with a handshake.
  auto reply = s.HandleLine(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
  ASSERT_EQ(reply.size(), 1u);
  // Comparing the whole line also pins the order of the keys and the compact form without spaces,
  // which a comparison of parsed JSON would not notice.
  EXPECT_EQ(reply[0],
            R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-11-25","capabilities":)"
            R"({"resources":{"subscribe":true,"listChanged":true},"tools":{"listChanged":true},)"
            R"("extensions":{"io.modelcontextprotocol/skills":{"directoryRead":true}}},)"
            R"("serverInfo":{"name":"quindle","version":"0.8.0"}}})");
  // Neither message has an id, so both are notifications and get no reply, not even an error for
  // the method nobody knows.
  EXPECT_TRUE(s.HandleLine(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").empty());
  EXPECT_TRUE(s.HandleLine(R"({"jsonrpc":"2.0","method":"anything/else"})").empty());
  EXPECT_EQ(s.HandleLine(R"({"jsonrpc":"2.0","id":"p","method":"ping"})"),
            std::vector<std::string>{R"({"jsonrpc":"2.0","id":"p","result":{}})"});
}

TEST_F(ServerTest, ToolListHasTheSchema) {
  Server s = Start();
  json::Json r = Ask(s, R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  const json::Json& tool = r["result"]["tools"][0];
  EXPECT_EQ(tool["name"], "quindle_query");
  // Collected into a vector, not a set, so that the order in which the properties are offered
  // counts as well.
  std::vector<std::string> keys;
  for (const auto& [k, v] : tool["inputSchema"]["properties"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "topic", "tags", "package", "search", "format",
                                            "limit", "offset", "cursor"}));
  // No argument is mandatory: a call with {} is valid and returns the vocabulary, as the next test
  // shows.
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
  // An unknown format is not an error; the answer is the same as with no format at all, here the
  // summary of a search.
  EXPECT_EQ(CallText(s, R"({"search": "auth", "format": "html"})"), summary);
  const std::string forms =
      "1 skill matched.\n\nSkill file: skills/forms.md\nName: Forms\n\n# Forms\n";
  EXPECT_EQ(CallText(s, R"({"search": "forms", "format": "content"})"), forms);
  EXPECT_EQ(CallText(s, R"({"path": "src/components/x.tsx", "topic": "ui"})"), forms);

  // A path that leaves the repository gives an ordinary no_match answer with a note, not a
  // JSON-RPC error.
  std::string outside = CallText(s, R"({"path": "../outside"})");
  EXPECT_THAT(outside, HasSubstr("\"type\": \"no_match\""));
  EXPECT_THAT(outside, HasSubstr("\"note\": \"path is outside this repository: ../outside\""));
}

TEST_F(ServerTest, ResourcesListTheSkillsAndReadsAreLive) {
  Server s = Start();
  json::Json list = Ask(s, R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})");
  const json::Json& resources = list["result"]["resources"];
  ASSERT_EQ(resources.size(), 4u);
  json::Json forms;
  // Picks the entry by name so that the test does not depend on the order of the list.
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
  // FillRegistry replaces the whole set: Auth is gone afterwards, Forms has new text and one skill
  // is new. No CheckForChanges follows, so the read and the query below must find the new state by
  // themselves.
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
  // Starts without a session because the first phase checks what happens before "initialize".
  Server s = Bare();
  const std::string forms = "quindle://skills/src/components/repo/skills/forms.md";
  const std::string auth = "quindle://skills/**/repo/skills/auth.md";
  const std::string list_changed =
      R"({"jsonrpc":"2.0","method":"notifications/resources/list_changed"})";
  auto updated = [](const std::string& uri) {
    return R"({"jsonrpc":"2.0","method":"notifications/resources/updated","params":{"uri":")" +
           uri + "\"}}";
  };
  // The method argument is only the last part of the name, "subscribe" or "unsubscribe".
  auto subscribe = [&](const std::string& method, const std::string& uri) {
    return Ask(s, R"({"jsonrpc":"2.0","id":9,"method":"resources/)" + method +
                      R"(","params":{"uri":")" + uri + "\"}}");
  };
  // A second connection to the same file stands in for the other process. The commits below go
  // through it and not through the fixture's reg_.
  auto writer = registry::Registry::Open(dir_.Path(".quindle/index.db"));
  ASSERT_TRUE(writer) << writer.error().message;
  const registry::Skill forms_v2 = Forms("# Forms v2\n");
  const registry::Skill auth_same = Auth();

  // Before the session is initialised nothing is sent, but the list follows the registry.
  FillRegistry(*writer, {forms_v2});
  EXPECT_THAT(s.CheckForChanges(), ::testing::IsEmpty());
  // The _meta makes this a stateless request, so it can look at the list without opening the
  // legacy session. Auth was dropped by the commit above, which leaves one skill and two
  // resources.
  EXPECT_EQ(Ask(s, R"({"jsonrpc":"2.0","id":1,"method":"resources/list","params":{"_meta":{)"
                   R"("io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
                   R"("io.modelcontextprotocol/clientCapabilities":{}}}})")["result"]["resources"]
                .size(),
            2u);

  Ask(s, R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})");
  // Auth returns, which changes the list. Nothing is subscribed yet, so no update for a single
  // resource goes with it.
  FillRegistry(*writer, {forms_v2, auth_same});
  EXPECT_THAT(s.CheckForChanges(), ::testing::ElementsAre(list_changed));
  EXPECT_EQ(subscribe("subscribe", forms),
            json::Json::parse(R"({"jsonrpc":"2.0","id":9,"result":{}})"));
  EXPECT_EQ(subscribe("subscribe", auth)["result"], json::Json::object());
  EXPECT_THAT(s.CheckForChanges(), ::testing::IsEmpty());

  // Forms changes its text, a skill is added: one list change, one update.
  const registry::Skill forms_v3 = Forms("# Forms v3\n");
  FillRegistry(*writer, {forms_v3, auth_same, MakeSkill("skills/new.md", {"**"})});
  // Auth is subscribed as well but was written back unchanged, so it gets no update. What counts
  // is the content of a skill, not that its row was written again.
  EXPECT_THAT(s.CheckForChanges(), ::testing::ElementsAre(list_changed, updated(forms)));
  EXPECT_EQ(
      Ask(s, R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})")["result"]["resources"].size(),
      6u);
  EXPECT_THAT(s.CheckForChanges(), ::testing::IsEmpty());

  // The same content written again is no change; a removed subscribed skill is one.
  FillRegistry(*writer, {forms_v3, auth_same, MakeSkill("skills/new.md", {"**"})});
  EXPECT_THAT(s.CheckForChanges(), ::testing::IsEmpty());
  // Two skills disappear, but only Auth was subscribed, so the list change comes with one update.
  // Forms is still there with the same text and stays silent.
  FillRegistry(*writer, {forms_v3});
  EXPECT_THAT(s.CheckForChanges(), ::testing::ElementsAre(list_changed, updated(auth)));

  // After unsubscribing, a change of text alone sends nothing.
  EXPECT_EQ(subscribe("unsubscribe", forms)["result"], json::Json::object());
  // The set of skills is the same as before, so the list has not changed either. Auth is still
  // subscribed, but its removal was already reported and is not repeated.
  FillRegistry(*writer, {forms_v2});
  EXPECT_THAT(s.CheckForChanges(), ::testing::IsEmpty());
}

TEST_F(ServerTest, ErrorsHaveTheirCodes) {
  Server s = Start();
  // An empty message means that only the code is compared.
  struct Case {
    std::string line;
    int code;
    std::string message;
  };
  // One server answers all the cases in turn, so a bad line must not spoil the next one. The line
  // of 100,000 opening brackets has to come back as a parse error and not exhaust the stack
  // through nesting. The last two cases show that _meta is checked for each request, even though
  // this server has a legacy session.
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
      {R"({"jsonrpc":"2.0","id":1,"method":"skills/get","params":{"uri":"skill://repo/nope/SKILL.md"}})",
       kInvalidParams, "No skill is served at skill://repo/nope/SKILL.md"},
      {R"({"jsonrpc":"2.0","id":1,"method":"resources/directory/read","params":{"uri":"skill://repo/skills/auth.md/auth/SKILL.md"}})",
       kInvalidParams, "skill://repo/skills/auth.md/auth/SKILL.md is not a directory resource"},
      {R"({"jsonrpc":"2.0","id":1,"method":"resources/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2000-01-01"}}})",
       kUnsupportedVersion, "Unsupported protocol version"},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})",
       kInvalidParams, "invalid params: _meta has no io.modelcontextprotocol/clientCapabilities"},
  };
  for (const auto& c : cases) {
    // Cut to 80 characters so that a failure does not print the very long line.
    SCOPED_TRACE(c.line.substr(0, 80));
    json::Json r = Ask(s, c.line);
    EXPECT_EQ(r["error"]["code"], c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(r["error"]["message"], c.message);
    }
    // A line that cannot be parsed has no id to echo, so the response carries null.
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
  // Without scopes the segment stays empty, hence the double slash, and without a package "repo"
  // takes its place. In the description, empty parts vanish together with their separators.
  EXPECT_EQ(SkillURI(s), "quindle://skills//repo/docs/a.md");
  EXPECT_EQ(SkillDescription(s), "visibility=public");
}

TEST_F(ServerTest, TransportKeepsAnsweringAfterBadAndHugeLines) {
  Server s = Start();
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  // The first line is not JSON, the second ends in CRLF, and the blank line after it must produce
  // no answer. With the two requests added below, four answers are due.
  std::string input = "garbage\n{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n\n";
  input +=
      "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/"
      "call\",\"params\":{\"name\":\"quindle_query\",\"arguments\":{\"search\":\"";
  input += std::string(10 * 1024 * 1024, 'x');
  input +=
      "\"}}}\n{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}";  // last line without newline
  // Ten megabytes do not fit into a pipe, so writing, serving and reading must run at the same
  // time; on a single thread the first write would block for good.
  std::thread writer([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      // A write may take only part of the data, so the rest is kept and offered again. Closing the
      // pipe after the loop is the end of input that lets ServeFds return.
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
  // The reader stops when read returns 0, which needs the write end of the output pipe closed.
  // Joining it before that close would wait forever.
  writer.join();
  reader.join();
  ::close(in[0]);
  ::close(out[0]);
  // Checked only after both joins: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the whole process.
  ASSERT_TRUE(r) << r.error().message;
  std::vector<std::string> lines;
  // Text after the last newline would not be collected, so the count of four also shows that every
  // answer ended its line.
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
  // The byte is waiting before the loop starts, so the outcome does not depend on timing. The
  // input pipe stays open and empty, so end of input cannot be what makes ServeFds return.
  ASSERT_EQ(::write(cancel[1], "x", 1), 1);
  int devnull = ::open("/dev/null", O_WRONLY);
  auto r = ServeFds(s, in[0], devnull, cancel[0]);
  // Cancellation is reported as an error, whereas end of input in the test above counts as
  // success.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "context canceled");
  for (int fd : {in[0], in[1], cancel[0], cancel[1], devnull}) ::close(fd);
}

// A skill folder edited on disk between two refreshes: what was published stays the truth
// until the host has heard of the change, so no read ever disagrees with a listed digest.
TEST_F(ServerTest, AFileEditedAfterItsEntryIsNeverServedUnderTheOldDigest) {
  dir_.Write("skills/pdf/SKILL.md", "---\nname: pdf\ndescription: PDFs\n---\n# PDF\n");
  dir_.Write("skills/pdf/notes.md", "v1\n");
  // The stored row has no name: the skill is named after its folder.
  FillRegistry(*reg_, {MakeSkill("skills/pdf/SKILL.md", {"**"}, {}, {}, {.name = ""})});
  Server s = Start();
  Ask(s, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  json::Json listed = Ask(s, R"({"jsonrpc":"2.0","id":2,"method":"skills/list"})");
  ASSERT_EQ(listed["result"]["skills"].size(), 1u);
  EXPECT_EQ(listed["result"]["skills"][0]["resources"][1]["uri"],
            "skill://repo/skills/pdf/notes.md");
  const std::string read =
      R"({"jsonrpc":"2.0","id":3,"method":"resources/read","params":{"uri":"skill://repo/skills/pdf/notes.md"}})";
  EXPECT_EQ(Ask(s, read)["result"]["contents"][0]["text"], "v1\n");

  dir_.Write("skills/pdf/notes.md", "v2, longer\n");
  // The file no longer matches the digest listed above, so the read itself notices the edit: first
  // the list change, then an error in place of the new text. CheckForChanges is not needed for
  // this.
  std::vector<std::string> lines = s.HandleLine(read);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], R"({"jsonrpc":"2.0","method":"notifications/resources/list_changed"})");
  EXPECT_EQ(json::Json::parse(lines[1])["error"]["code"], kInvalidParams);
  // Listed again, the new digest is the one that counts and the new bytes are served.
  json::Json again = Ask(
      s,
      R"({"jsonrpc":"2.0","id":4,"method":"skills/get","params":{"uri":"skill://repo/skills/pdf/SKILL.md"}})");
  // "v2, longer" and its newline are 11 bytes, so the entry was made from the edited file.
  EXPECT_EQ(again["result"]["skill"]["resources"][1]["size"], 11);
  EXPECT_EQ(Ask(s, read)["result"]["contents"][0]["text"], "v2, longer\n");
}

// Pages of at most 1,000 resources and 100 skills, each cursor picking up where the last
// page ended, every resource exactly once.
TEST_F(ServerTest, ListsComeInPagesThatCoverEverything) {
  std::vector<registry::Skill> skills;
  for (int i = 0; i < 650; ++i)
    skills.push_back(MakeSkill("skills/s" + std::to_string(i) + ".md", {"**"}));
  FillRegistry(*reg_, skills);
  Server s = Start();
  // 650 skills make 1,300 resources, which takes at least two pages of 1,000, and 650 skills take
  // at least seven pages of 100.
  for (const auto& [method, key, page, total] :
       {std::tuple{"resources/list", "resources", 1000u, 1300u},
        std::tuple{"skills/list", "skills", 100u, 650u}}) {
    SCOPED_TRACE(method);
    std::set<std::string> seen;
    std::string cursor;
    size_t pages = 0;
    do {
      json::Json params = json::Json::object();
      if (!cursor.empty()) params["cursor"] = cursor;
      json::Json r = Ask(
          s, json::Dump(
                 json::Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}},
                 -1));
      const json::Json& items = r["result"][key];
      EXPECT_LE(items.size(), page);
      for (const json::Json& item : items)
        EXPECT_TRUE(seen.insert(item["uri"].get<std::string>()).second);
      // The last page has no nextCursor; the empty default then ends the loop. The limit of 20
      // pages stops a cursor that never runs out.
      cursor = r["result"].value("nextCursor", "");
      ++pages;
    } while (!cursor.empty() && pages < 20);
    EXPECT_EQ(seen.size(), total);
  }
}

// A path that is not UTF-8 still names a resource the client can read back with the URI it
// received.
TEST_F(ServerTest, APathThatIsNotUtf8IsReadableUnderTheUriAsSent) {
  // The byte E9 followed by a dot is not valid UTF-8. The hex escape ends at the dot, which is not
  // a hex digit.
  registry::Skill odd =
      MakeSkill("skills/caf\xE9.md", {"**"}, {}, {}, {.name = "", .content = "# Odd\n"});
  FillRegistry(*reg_, {odd});
  Server s = Start();
  json::Json list = Ask(s, R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})");
  ASSERT_EQ(list["result"]["resources"].size(), 2u);
  // The byte is percent-encoded in the path, so the URI is plain ASCII and survives JSON, while
  // the name segment made for the nameless skill simply lacks it.
  EXPECT_EQ(list["result"]["resources"][0]["uri"], "skill://repo/skills/caf%E9.md/caf/SKILL.md");
  for (const json::Json& r : list["result"]["resources"]) {
    json::Json req = {{"jsonrpc", "2.0"},
                      {"id", 2},
                      {"method", "resources/read"},
                      {"params", {{"uri", r["uri"]}}}};
    json::Json read = Ask(s, json::Dump(req, -1));
    EXPECT_THAT(read["result"]["contents"][0]["text"].get<std::string>(), HasSubstr("# Odd\n"))
        << r["uri"];
  }
}

// On the stateless revision changes travel on subscriptions/listen streams, tagged with the
// stream's id, and only the kinds each stream asked for.
TEST_F(ServerTest, ListenStreamsHearTheChangesTheyAskedFor) {
  Server s = Bare();
  const std::string forms = "quindle://skills/src/components/repo/skills/forms.md";
  // The stream asks for prompt changes too, but the acknowledgement names just the resource list,
  // the part of the request the server will honour.
  std::vector<std::string> ack = s.HandleLine(
      R"({"jsonrpc":"2.0","id":"l1","method":"subscriptions/listen","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}},"notifications":{"resourcesListChanged":true,"promptsListChanged":true}}})");
  ASSERT_EQ(ack.size(), 1u);  // no response: the stream stays open
  EXPECT_EQ(
      ack[0],
      R"({"jsonrpc":"2.0","method":"notifications/subscriptions/acknowledged","params":{"_meta":{"io.modelcontextprotocol/subscriptionId":"l1"},"notifications":{"resourcesListChanged":true}}})");
  // This id is a number and the first one a string. Each must return in the notifications with its
  // own type, 7 without quotes and "l1" with them.
  s.HandleLine(
      R"({"jsonrpc":"2.0","id":7,"method":"subscriptions/listen","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}},"notifications":{"resourceSubscriptions":[")" +
      forms + R"("]}}})");
  auto writer = registry::Registry::Open(dir_.Path(".quindle/index.db"));
  ASSERT_TRUE(writer);
  // One commit changes the text of Forms and adds a skill. The first stream hears of the list
  // only, the second of Forms only.
  FillRegistry(*writer, {Forms("# Forms v2\n"), Auth(), MakeSkill("skills/new.md", {"**"})});
  EXPECT_THAT(
      s.CheckForChanges(),
      ::testing::ElementsAre(
          R"({"jsonrpc":"2.0","method":"notifications/resources/list_changed","params":{"_meta":{"io.modelcontextprotocol/subscriptionId":"l1"}}})",
          R"({"jsonrpc":"2.0","method":"notifications/resources/updated","params":{"uri":")" +
              forms + R"(","_meta":{"io.modelcontextprotocol/subscriptionId":7}}})"));
  // A cancelled stream hears nothing more.
  EXPECT_TRUE(
      s.HandleLine(
           R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"l1"}})")
          .empty());
  // Forms and the new skill are removed. The list change would have gone to the cancelled stream,
  // so the one line left is the update of Forms for stream 7.
  FillRegistry(*writer, {Auth()});
  EXPECT_EQ(s.CheckForChanges().size(), 1u);
}

// A client started in some other directory names the project among its roots; without --root
// the server asks for them and serves the repository of the first one.
TEST_F(ServerTest, TheClientsRootChoosesTheRepository) {
  // An empty directory without a registry: the server starts here and lists nothing until the
  // client names its root.
  TempDir elsewhere;
  Server s(ServerOptions{.repo_root = elsewhere.path(),
                         .version = "0.8.0",
                         .root_explicit = false,
                         .find_repo_root = [](const std::string& dir) { return dir; }});
  s.HandleLine(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"roots":{}}}})");
  // The question goes out once the client reports itself initialised, not with the answer to
  // "initialize", and only a client that announced the roots capability can be asked.
  EXPECT_THAT(
      s.HandleLine(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"),
      ::testing::ElementsAre(R"({"jsonrpc":"2.0","id":"quindle-roots","method":"roots/list"})"));
  EXPECT_EQ(
      Ask(s, R"({"jsonrpc":"2.0","id":2,"method":"resources/list"})")["result"]["resources"].size(),
      0u);
  // The id must be the one the server used in its question, since that is how the answer is
  // matched to it.
  json::Json roots = {
      {"jsonrpc", "2.0"},
      {"id", "quindle-roots"},
      {"result", {{"roots", {{{"uri", "file://" + dir_.path()}, {"name", "project"}}}}}}};
  EXPECT_THAT(s.HandleLine(json::Dump(roots, -1)),
              ::testing::ElementsAre(
                  R"({"jsonrpc":"2.0","method":"notifications/resources/list_changed"})"));
  EXPECT_EQ(
      Ask(s, R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})")["result"]["resources"].size(),
      4u);
}

// Only the answer to the server's own roots/list may move it: a client's response that was
// never asked for, or sent when the repository was given, leaves the repository as it is.
TEST_F(ServerTest, AnUnaskedRootsAnswerKeepsTheRepository) {
  TempDir elsewhere;
  elsewhere.Write("quindle.json", R"({"Version": 4, "Rules": []})");
  const std::string roots =
      R"({"jsonrpc":"2.0","id":"quindle-roots","result":{"roots":[{"uri":"file://)" +
      elsewhere.path() + R"("}]}})";
  // With an explicit root the server has no reason to ask. Without one it has not asked yet,
  // because "notifications/initialized" was never sent. The answer carries the right id in both
  // rounds and must still be ignored.
  for (bool explicit_root : {true, false}) {
    SCOPED_TRACE(explicit_root);
    Server s(ServerOptions{.repo_root = dir_.path(),
                           .version = "0.8.0",
                           .root_explicit = explicit_root,
                           .find_repo_root = [](const std::string& dir) { return dir; }});
    s.HandleLine(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"roots":{}}}})");
    EXPECT_THAT(s.HandleLine(roots), ::testing::IsEmpty());
    EXPECT_EQ(Ask(s, R"({"jsonrpc":"2.0","id":2,"method":"resources/list"})")["result"]["resources"]
                  .size(),
              4u);
  }
}

// Resource links in tool answers only for the revisions that know them.
TEST_F(ServerTest, ToolAnswersLinkResourcesWhereTheRevisionAllowsIt) {
  struct Case {
    std::string version;
    bool links;
  };
  // The two middle revisions mark the border: 2025-03-26 gets text alone, 2025-06-18 is the first
  // here to get links.
  for (const Case& c : {Case{"2024-11-05", false}, Case{"2025-03-26", false},
                        Case{"2025-06-18", true}, Case{"2025-11-25", true}}) {
    SCOPED_TRACE(c.version);
    Server s = Bare();
    s.HandleLine(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":")" +
                 c.version + R"("}})");
    json::Json r = Ask(
        s,
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"quindle_query","arguments":{"search":"auth"}}})");
    bool linked = false;
    // Looks through all the items because the link comes after the text, which stays first in each
    // revision.
    for (const json::Json& item : r["result"]["content"]) linked |= item["type"] == "resource_link";
    EXPECT_EQ(linked, c.links);
    EXPECT_EQ(r["result"]["content"][0]["type"], "text");
  }
}

}  // namespace
}  // namespace quindle::mcp
