// `quindle mcp` through the real binary: raw JSON-RPC lines over pipes in both protocol eras,
// start-up with and without a registry, the repository it serves, and the signal that stops it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

// Talks to the mcp server in two ways. Batch tests hand RunQuindle the whole input built with
// Request, let end of input stop the server, and split its stdout with Lines, so replies are
// matched by position. Live tests use Start and LiveServer to keep the pipes open, which lets them
// refresh the repository or send a signal while the server waits. They must read messages in the
// order sent, and must end the server before waiting for it. MakeRepo supplies the indexed
// repository for both; environ is passed on to servers that Start spawns.
extern char** environ;

namespace quindle {
namespace {

using nlohmann::json;
using quindle::testing::RunQuindle;
using quindle::testing::TempDir;
using ::testing::HasSubstr;

// A repository with two skills, refreshed.
void MakeRepo(const TempDir& dir) {
  dir.Write("quindle.json",
            R"({"Version": 4, "Rules": [{"Scope": "**", "Skills": ["skills/auth.md"]},
      {"Scope": "src/components/**", "Skills": ["skills/forms.md"]}]})");
  dir.Write("skills/auth.md",
            "---\nname: Auth\ndescription: Login and sessions\ntopics: [auth]\n---\n# Auth\n");
  dir.Write("skills/forms.md",
            "---\nname: Forms\ndescription: Form widgets\ntopics: [ui]\n---\n# Forms\n");
  auto r = RunQuindle({"refresh", "-q"}, dir.path());
  // An ASSERT works here because the function returns void. It leaves only this helper; the
  // calling test goes on with the failure recorded.
  ASSERT_EQ(r.status, 0) << r.err;
}

// Parses each newline-terminated line as one document; text after the last newline is ignored, so
// "{}\n[]\nx" gives two. A line that is not JSON makes parse throw, which fails the test if the
// server prints anything else to stdout.
std::vector<json> Lines(const std::string& out) {
  std::vector<json> docs;
  for (size_t start = 0, nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
    docs.push_back(json::parse(out.substr(start, nl - start)));
  }
  return docs;
}

// dump() without an indent escapes line breaks inside strings, so the newline added here is the
// only one and ends the message.
std::string Request(int id, const std::string& method, const json& params = json::object()) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump() + "\n";
}

TEST(McpE2E, ServesTheProtocolOverStdio) {
  TempDir dir;
  MakeRepo(dir);
  std::string input =
      Request(1, "initialize",
              {{"protocolVersion", "2025-06-18"},
               {"capabilities", json::object()},
               {"clientInfo", {{"name", "e2e"}, {"version", "1"}}}}) +
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n" +
      Request(2, "tools/list") + Request(3, "resources/list") +
      Request(4, "resources/read",
              {{"uri", "quindle://skills/src/components/repo/skills/forms.md"}}) +
      Request(5, "tools/call", {{"name", "quindle_query"}, {"arguments", json::object()}}) +
      Request(6, "tools/call", {{"name", "quindle_query"}, {"arguments", {{"search", "login"}}}}) +
      Request(
          7, "tools/call",
          {{"name", "quindle_query"}, {"arguments", {{"topic", "ui"}, {"format", "content"}}}}) +
      Request(8, "tools/call",
              {{"name", "quindle_query"}, {"arguments", {{"path", "../outside"}}}}) +
      Request(9, "tools/call", {{"name", "other_tool"}}) + Request(10, "prompts/list") +
      "this is not json\n" + Request(11, "ping");
  quindle::testing::RunOptions opts;
  // All input is there from the start, and its end is what lets the server exit with status 0.
  opts.stdin_text = input;
  auto r = RunQuindle({"mcp"}, dir.path(), opts);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Eleven requests and the unparsable line make 12 replies. Ids 1 to 10 sit at index id - 1, the
  // parse error takes index 10, and id 11 moves to index 11.
  std::vector<json> out = Lines(r.out);
  ASSERT_EQ(out.size(), 12u) << r.out;  // every request but the notification gets one line

  EXPECT_EQ(out[0]["result"]["protocolVersion"], "2025-06-18");
  // The version is spelled out, so this line has to change together with the binary's version.
  EXPECT_EQ(out[0]["result"]["serverInfo"], (json{{"name", "quindle"}, {"version", "0.8.0"}}));
  EXPECT_EQ(out[0]["result"]["capabilities"]["extensions"],
            json::parse(R"({"io.modelcontextprotocol/skills":{"directoryRead":true}})"));
  EXPECT_EQ(out[1]["result"]["tools"][0]["name"], "quindle_query");
  // Each skill as skill://…/SKILL.md, then as its quindle:// resource.
  ASSERT_EQ(out[2]["result"]["resources"].size(), 4u);
  EXPECT_EQ(out[2]["result"]["resources"][0]["uri"], "skill://repo/skills/auth.md/auth/SKILL.md");
  EXPECT_EQ(out[2]["result"]["resources"][3]["uri"],
            "quindle://skills/src/components/repo/skills/forms.md");
  // This field belongs to the stateless revision; a client that shook hands with an older one must
  // not get it.
  EXPECT_FALSE(out[2]["result"].contains("resultType"));
  EXPECT_EQ(out[3]["result"]["contents"][0]["text"], "# Forms\n");
  // A tool result carries text, so the JSON inside it needs a second parse. A query without
  // filters answers with the vocabulary instead of skills.
  EXPECT_EQ(json::parse(out[4]["result"]["content"][0]["text"].get<std::string>())["type"],
            "vocabulary");
  // "login" occurs only in the description, as "Login", so the search has to look there and ignore
  // case.
  EXPECT_EQ(out[5]["result"]["content"][0]["text"],
            "1 skill matched.\n\n**skills/auth.md**\n  Name: Auth\n  Description: Login and "
            "sessions\n  Visibility: repo\n"
            "  Topics: auth\n\n");
  EXPECT_EQ(out[6]["result"]["content"][0]["text"],
            "1 skill matched.\n\nSkill file: skills/forms.md\nName: Forms\n\n# Forms\n");
  // A path outside the repository is answered with a normal result and a note, not with a JSON-RPC
  // error.
  json outside = json::parse(out[7]["result"]["content"][0]["text"].get<std::string>());
  EXPECT_EQ(outside["note"], "path is outside this repository: ../outside");
  EXPECT_EQ(out[8]["error"]["code"], -32602);
  EXPECT_EQ(out[8]["error"]["message"], "tool 'other_tool' not found: tool not found");
  EXPECT_EQ(out[9]["error"]["code"], -32601);
  EXPECT_EQ(out[10]["error"]["code"], -32700);
  // The id is null because none could be read from a line that is not JSON. The ping after it
  // shows that the session survives such a line.
  EXPECT_TRUE(out[10]["id"].is_null());
  EXPECT_EQ(out[11]["id"], 11);
  EXPECT_EQ(out[11]["result"], json::object());
}

// Requests that carry the stateless revision in _meta, next to a legacy client's handshake.
TEST(McpE2E, ServesEveryRequestOfTheStatelessRevision) {
  TempDir dir;
  MakeRepo(dir);
  // In this revision each request states its protocol version itself, so the same _meta is sent
  // again and again and no handshake precedes it.
  const json meta = {{"_meta",
                      {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"},
                       {"io.modelcontextprotocol/clientCapabilities", json::object()}}}};
  // A copy, so the page request keeps _meta. The cursor is the text of an offset: "1" skips one of
  // the four resources.
  json list = meta;
  list["cursor"] = "1";
  // Requests 4 and 5 fail for different reasons, an unknown version in _meta and a bad cursor
  // under a good version. Requests 6 and 7 are handshakes, with an unknown and a known version.
  std::string input =
      Request(1, "server/discover", meta) + Request(2, "resources/list", list) +
      Request(3, "tools/list", meta) +
      Request(4, "resources/list",
              {{"_meta", {{"io.modelcontextprotocol/protocolVersion", "1999-01-01"}}}}) +
      Request(5, "resources/list", {{"cursor", "not a cursor"}, {"_meta", meta["_meta"]}}) +
      Request(6, "initialize", {{"protocolVersion", "2031-01-01"}}) +
      Request(7, "initialize", {{"protocolVersion", "2024-11-05"}});
  quindle::testing::RunOptions opts;
  opts.stdin_text = input;
  auto r = RunQuindle({"mcp"}, dir.path(), opts);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<json> out = Lines(r.out);
  ASSERT_EQ(out.size(), 7u) << r.out;
  const json supported = {"2026-07-28", "2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
  EXPECT_EQ(out[0]["result"]["supportedVersions"], supported);
  EXPECT_EQ(out[0]["result"]["resultType"], "complete");
  EXPECT_EQ(out[0]["result"]["_meta"]["io.modelcontextprotocol/serverInfo"]["name"], "quindle");
  EXPECT_TRUE(
      out[0]["result"]["capabilities"]["extensions"].contains("io.modelcontextprotocol/skills"));
  // The second page of four resources starts at the second one.
  EXPECT_EQ(out[1]["result"]["resources"].size(), 3u);
  EXPECT_FALSE(out[1]["result"].contains("nextCursor"));
  // Both kinds of list need the caching fields. Only the type of ttlMs is checked, so its value
  // can change without touching this test.
  for (const json& page : {out[1]["result"], out[2]["result"]}) {
    EXPECT_EQ(page["resultType"], "complete");
    EXPECT_TRUE(page["ttlMs"].is_number_integer());
    EXPECT_EQ(page["cacheScope"], "private");
  }
  // An unknown version in _meta is refused, with the supported list as a way to choose again. An
  // unknown version in initialize is negotiated instead, as the next handshake reply shows.
  EXPECT_EQ(out[3]["error"]["code"], -32022);
  EXPECT_EQ(out[3]["error"]["data"]["supported"], supported);
  EXPECT_EQ(out[3]["error"]["data"]["requested"], "1999-01-01");
  EXPECT_EQ(out[4]["error"]["code"], -32602);
  // The offer is 2025-11-25 although 2026-07-28 is supported, because the newest revision is not
  // one that initialize can agree on.
  EXPECT_EQ(out[5]["result"]["protocolVersion"], "2025-11-25");
  EXPECT_EQ(out[6]["result"]["protocolVersion"], "2024-11-05");
}

// The repository comes from --root, else QUINDLE_ROOT, else the working directory.
TEST(McpE2E, ServesTheRepositoryItIsPointedAt) {
  TempDir repo, elsewhere;
  MakeRepo(repo);
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
  };
  // The last case sets both, with the variable naming the empty directory, so it passes only if
  // --root wins.
  const Case cases[] = {
      {{"mcp", "--root", repo.path()}, {}},
      {{"mcp"}, {{"QUINDLE_ROOT", repo.path()}}},
      {{"mcp", "--root", repo.path()}, {{"QUINDLE_ROOT", elsewhere.path()}}},
  };
  for (const Case& c : cases) {
    quindle::testing::RunOptions opts;
    opts.stdin_text = Request(1, "initialize") + Request(2, "resources/list");
    opts.env = c.env;
    // The working directory is the empty one in every case, so the four resources can come only
    // from the repository pointed at.
    auto r = RunQuindle(c.args, elsewhere.path(), opts);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<json> out = Lines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(out[1]["result"]["resources"].size(), 4u);
  }
  // A root that does not exist ends the command with an error, rather than serving an empty list
  // as a repository without a registry does.
  auto bad = RunQuindle({"mcp", "--root", elsewhere.Path("missing")}, elsewhere.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "Error: repository root " + elsewhere.Path("missing") + " is not a directory\n");
}

// Starts the server with pipes on both ends, so the test can talk to it while it runs.
struct LiveServer {
  // There is no destructor: a test that starts a server closes both descriptors and waits for pid
  // itself.
  pid_t pid = -1;
  int to_server = -1;
  int from_server = -1;
  std::string err_path;

  // Reads one byte at a time so that nothing beyond the newline is taken from the pipe and the
  // next call starts at the next message. It blocks without a limit and returns what it has at end
  // of output, so use it only where a reply is certain.
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(from_server, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // The next line, or "<timeout>" when none is complete within `seconds`: a server that
  // never sends it fails the test instead of hanging it.
  std::string ReadLineWithin(int seconds) {
    std::string line;
    char c;
    for (;;) {
      pollfd p{from_server, POLLIN, 0};
      // Waits up to `seconds` for the next byte; 30 becomes 30000 ms. As neither reader buffers,
      // poll sees everything still unread. A failed poll counts as a timeout too, while a closed
      // pipe makes poll return 1 and the read below ends the line.
      if (::poll(&p, 1, seconds * 1000) != 1) return "<timeout>";
      if (::read(from_server, &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
  }
};

// Makes one pipe for each direction, spawns the binary with the far ends as stdin and stdout, and
// returns the near ends. EXPECT is used throughout because ASSERT cannot be used in a function
// that returns a value.
LiveServer Start(const std::string& cwd, const TempDir& io, std::vector<std::string> args) {
  int in[2], out[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  LiveServer s;
  s.err_path = io.Path("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // stderr goes to a file that can be read after exit and needs no draining meanwhile. It lies in
  // io, outside the repository being served. O_TRUNC gives each start an empty file, which the
  // signal test relies on when it starts two servers with the same io.
  posix_spawn_file_actions_addopen(&actions, 2, s.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // The child must not keep the write end of its own stdin: while any copy is open, closing
  // to_server would not give it end of input.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::string bin = quindle::testing::QuindleBinary();
  // The pointers lead into bin and args, which both outlive the spawn call. args is taken by value
  // so that data() yields the writable char* that argv needs.
  std::vector<char*> argv = {bin.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  EXPECT_EQ(posix_spawn(&s.pid, bin.c_str(), &actions, nullptr, argv.data(), environ), 0);
  // The two closes that follow drop this process's copies of the child's ends. With out[1] still
  // open here, reading from a server that has exited would block instead of reaching end of
  // output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  s.to_server = in[1];
  s.from_server = out[0];
  return s;
}

// Names no root, so the server finds the repository through its working directory.
LiveServer Start(const TempDir& dir, const TempDir& io) {
  return Start(dir.path(), io, {"mcp"});
}

// A skill folder over what every host accepts is left out of the listing, refused when asked
// for, and named by doctor.
TEST(McpE2E, ASkillOverTheLimitsIsNotServedAndDoctorSaysSo) {
  TempDir dir;
  dir.Write(
      "quindle.json",
      R"({"Version": 4, "Rules": [{"Scope": "**", "Skills": ["big/SKILL.md", "small/SKILL.md"]}]})");
  dir.Write("big/SKILL.md", "---\nname: big\ndescription: Many files\n---\n# Big\n");
  // 512 files plus SKILL.md make 513, one more than the limit of 512. At two bytes each they stay
  // far below the size limit, so the count alone decides.
  for (int i = 0; i < 512; ++i) dir.Write("big/data/f" + std::to_string(i) + ".txt", "x\n");
  dir.Write("small/SKILL.md", "---\nname: small\ndescription: One file\n---\n# Small\n");
  ASSERT_EQ(RunQuindle({"refresh", "-q"}, dir.path()).status, 0);
  quindle::testing::RunOptions opts;
  opts.stdin_text = Request(1, "initialize") + Request(2, "skills/list") +
                    Request(3, "skills/get", {{"uri", "skill://repo/big/SKILL.md"}}) +
                    Request(4, "resources/read", {{"uri", "skill://repo/big/SKILL.md"}});
  auto r = RunQuindle({"mcp"}, dir.path(), opts);
  std::vector<json> out = Lines(r.out);
  ASSERT_EQ(out.size(), 4u) << r.out;
  // Staying out of the list is not enough: knowing the URI must not help either, so skills/get and
  // resources/read are both tried on the big skill.
  ASSERT_EQ(out[1]["result"]["skills"].size(), 1u);
  EXPECT_EQ(out[1]["result"]["skills"][0]["uri"], "skill://repo/small/SKILL.md");
  EXPECT_EQ(out[2]["error"]["code"], -32602);
  EXPECT_EQ(out[3]["error"]["code"], -32602);
  auto doctor = RunQuindle({"doctor"}, dir.path());
  EXPECT_THAT(doctor.err, HasSubstr("big/SKILL.md is over the MCP skills limits (512 files, 16 MiB "
                                    "in all): MCP hosts are not offered it as a skill"));
}

// A client may start the server before the repository was ever refreshed.
TEST(McpE2E, WithoutRegistryItServesAndBeginsWhenOneAppears) {
  TempDir dir, io;
  dir.Write("quindle.json",
            R"({"Version": 4, "Rules": [{"Scope": "**", "Skills": ["skills/a.md"]}]})");
  dir.Write("skills/a.md", "---\nname: A\ndescription: First\n---\n# A\n");
  LiveServer s = Start(dir, io);
  // Sends a request and takes the next line as its reply. A notification still unread would be
  // mistaken for that reply, so expected ones are read with ReadLineWithin before the next ask.
  auto ask = [&](const std::string& line) {
    EXPECT_EQ(::write(s.to_server, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    return json::parse(s.ReadLine());
  };
  ask(Request(1, "initialize", {{"protocolVersion", "2025-11-25"}}));
  // Without a registry the lists are empty, not errors, so a client can finish starting up.
  EXPECT_EQ(ask(Request(2, "resources/list"))["result"]["resources"], json::array());
  EXPECT_EQ(ask(Request(3, "skills/list"))["result"]["skills"], json::array());
  json tool =
      ask(Request(4, "tools/call", {{"name", "quindle_query"}, {"arguments", json::object()}}));
  // The failure is reported inside the result, where the text can tell the caller what to run.
  EXPECT_EQ(tool["result"]["isError"], true);
  EXPECT_THAT(tool["result"]["content"][0]["text"].get<std::string>(),
              HasSubstr("no quindle registry yet (" + dir.Path(".quindle/index.db") +
                        "). Run 'quindle refresh' in " + dir.path()));
  EXPECT_FALSE(dir.Exists(".quindle/index.db"));  // the server never makes one itself

  ASSERT_EQ(RunQuindle({"refresh", "-q"}, dir.path()).status, 0);
  // The refresh ran in another process and no request was sent since, so the server has to notice
  // the new registry by itself.
  EXPECT_EQ(s.ReadLineWithin(30),
            R"({"jsonrpc":"2.0","method":"notifications/resources/list_changed"})");
  EXPECT_EQ(ask(Request(5, "skills/list"))["result"]["skills"][0]["uri"],
            "skill://repo/skills/a.md/a/SKILL.md");
  ::close(s.to_server);
  // Closing the input above is what makes the server leave; waiting before that close would hang.
  int status = 0;
  ASSERT_EQ(::waitpid(s.pid, &status, 0), s.pid);
  ::close(s.from_server);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(io.Read("stderr"), "");
}

TEST(McpE2E, TerminationSignalEndsWithContextCanceled) {
  TempDir dir, io;
  MakeRepo(dir);
  for (int sig : {SIGTERM, SIGINT}) {
    LiveServer s = Start(dir, io);
    const std::string ping = Request(1, "ping");
    ASSERT_EQ(::write(s.to_server, ping.data(), ping.size()), static_cast<ssize_t>(ping.size()));
    // The answer proves the server is up and waiting for more input.
    EXPECT_EQ(s.ReadLine(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
    // The input pipe stays open until the process is gone, so end of input cannot be what stopped
    // it.
    ASSERT_EQ(::kill(s.pid, sig), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(s.pid, &status, 0), s.pid);
    ::close(s.to_server);
    ::close(s.from_server);
    // The signal has to be handled: a process killed by it would not count as exited, and no error
    // line would be written.
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(io.Read("stderr"), "Error: context canceled\n");
  }
}

TEST(McpE2E, ARefreshDuringTheSessionIsAnnounced) {
  TempDir dir, io;
  MakeRepo(dir);
  LiveServer s = Start(dir, io);
  // Kept apart from ask for the initialized notification, which gets no reply; waiting for one
  // would block.
  auto send = [&](const std::string& line) {
    EXPECT_EQ(::write(s.to_server, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  };
  auto ask = [&](const std::string& line) {
    send(line);
    return json::parse(s.ReadLine());
  };
  const std::string forms = "quindle://skills/src/components/repo/skills/forms.md";
  ask(Request(1, "initialize", {{"protocolVersion", "2024-11-05"}}));
  send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
       "\n");
  ASSERT_EQ(ask(Request(2, "resources/list"))["result"]["resources"].size(), 4u);
  EXPECT_EQ(ask(Request(3, "resources/subscribe", {{"uri", forms}})),
            json::parse(R"({"jsonrpc":"2.0","id":3,"result":{}})"));

  // Changes two things at once: skills/new.md joins the first rule, which adds two resources to
  // make 6, and the text of the subscribed forms.md changes below.
  dir.Write(
      "quindle.json",
      R"({"Version": 4, "Rules": [{"Scope": "**", "Skills": ["skills/auth.md", "skills/new.md"]},
      {"Scope": "src/components/**", "Skills": ["skills/forms.md"]}]})");
  dir.Write("skills/new.md", "---\nname: Fresh\ntopics: [fresh]\n---\n# Fresh\n");
  dir.Write("skills/forms.md",
            "---\nname: Forms\ndescription: Form widgets\ntopics: [ui]\n---\n# Forms v2\n");
  auto refreshed = RunQuindle({"refresh", "-q"}, dir.path());
  ASSERT_EQ(refreshed.status, 0) << refreshed.err;
  // Noticed while the server waits for input, without a request to prompt it.
  EXPECT_EQ(s.ReadLineWithin(30),
            R"({"jsonrpc":"2.0","method":"notifications/resources/list_changed"})");
  // Comes second, after the list change, and names only the subscribed URI. The test depends on
  // this order, since each read takes exactly one line.
  EXPECT_EQ(s.ReadLineWithin(30),
            R"({"jsonrpc":"2.0","method":"notifications/resources/updated","params":{"uri":")" +
                forms + "\"}}");
  EXPECT_EQ(ask(Request(4, "resources/list"))["result"]["resources"].size(), 6u);
  json found = ask(
      Request(5, "tools/call", {{"name", "quindle_query"}, {"arguments", {{"topic", "fresh"}}}}));
  EXPECT_EQ(found["result"]["content"][0]["text"],
            "1 skill matched.\n\nSkill file: skills/new.md\nName: Fresh\n\n# Fresh\n");

  // A registry deleted and made again by a refresh is a new file: it is noticed all the same.
  ASSERT_TRUE(std::filesystem::remove_all(dir.Path(".quindle")) > 0);
  // Deleting the registry counts as a change of the list and of the subscribed skill, so both
  // messages come again and have to be read before the next request.
  EXPECT_EQ(s.ReadLineWithin(30),
            R"({"jsonrpc":"2.0","method":"notifications/resources/list_changed"})");
  EXPECT_EQ(s.ReadLineWithin(30),
            R"({"jsonrpc":"2.0","method":"notifications/resources/updated","params":{"uri":")" +
                forms + "\"}}");
  EXPECT_EQ(ask(Request(6, "resources/list"))["result"]["resources"].size(), 0u);
  ASSERT_EQ(RunQuindle({"refresh", "-q"}, dir.path()).status, 0);
  EXPECT_EQ(s.ReadLineWithin(30),
            R"({"jsonrpc":"2.0","method":"notifications/resources/list_changed"})");
  // The subscription made at the start still holds, although the skill was gone from the list in
  // between.
  EXPECT_EQ(s.ReadLineWithin(30),
            R"({"jsonrpc":"2.0","method":"notifications/resources/updated","params":{"uri":")" +
                forms + "\"}}");
  EXPECT_EQ(ask(Request(7, "resources/list"))["result"]["resources"].size(), 6u);
  ::close(s.to_server);  // end of input: a clean exit
  int status = 0;
  ASSERT_EQ(::waitpid(s.pid, &status, 0), s.pid);
  ::close(s.from_server);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace quindle
