// A whole MCP session against one server over a small repository: the input's lines go in
// order to a fresh server. The repository holds a skill folder with a references/ and a
// scripts/ file and a link that leads out of the folder, a single-file skill, a package's
// skill folder and a vendored one. On every line:
//   - a request gets exactly one well-formed JSON-RPC response with its id; a notification
//     or a client's response gets none, and an open subscriptions/listen stream its
//     acknowledgement instead;
//   - every result of a 2026-07-28 request carries resultType;
//   - resources/read serves only files the skills' manifests list, never one outside them;
//   - a digest and size published by skills/list or skills/get match the bytes a later
//     resources/read returns for that URI;
//   - a next page's cursor lies past the page it follows, so paging never loops;
//   - a quindle_query answer with the default limit keeps within the tool's byte budget.
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/path.hpp"
#include "config/config.hpp"
#include "fuzz/fuzz_support.hpp"
#include "mcp/server.hpp"
#include "mcp/skill_files.hpp"
#include "mcp/tool.hpp"
#include "refresh/refresh.hpp"
#include "registry/registry.hpp"

using namespace quindle;
using Json = nlohmann::json;

namespace {

// Stands in secret.txt, outside every skill folder, and CheckRead searches for it in whatever a
// read returns.
constexpr std::string_view kSecret = "OUTSIDE-THE-SKILLS";

// Writes the tree, then loads the configuration and indexes the skills on disk, where each later
// server finds them. The files must all exist before refresh::Run. ListedFiles calls this once per
// process; a second call would fail at the symlink, whose name would already be taken.
void BuildRepository() {
  fuzz::WriteScratch("quindle.json", R"({"Version": 4, "Rules": [
      {"Scope": "**", "Skills": ["skills/deploy/SKILL.md", "skills/style.md"],
       "DependencyBoundary": "."}]})");
  fuzz::WriteScratch("package.json", R"({"name": "app", "dependencies": {"lint-kit": "^1.0.0"}})");
  fuzz::WriteScratch("secret.txt", std::string(kSecret) + "\n");
  fuzz::WriteScratch("skills/deploy/SKILL.md",
                     "---\nname: deploy\ndescription: Ship the app\n---\n# Deploy\n\nRead "
                     "references/guide.md, then run scripts/run.sh.\n");
  fuzz::WriteScratch("skills/deploy/references/guide.md", "# Guide\n\nStep by step.\n");
  fuzz::WriteScratch("skills/deploy/scripts/run.sh", "#!/bin/sh\necho \"\\x00\\xff\"\n");
  // The explicit length keeps all four bytes; built from a plain C string, the value would end at
  // the leading zero byte.
  fuzz::WriteScratch("skills/deploy/scripts/blob.bin", std::string("\x00\xff\x01\xfe", 4));
  const std::string link = path::Join(fuzz::ScratchDir(), "skills/deploy/references/escape.md");
  // The target is resolved from the link's own directory, skills/deploy/references, so three steps
  // up reach the scratch root and its secret.txt.
  fuzz::Require(::symlink("../../../secret.txt", link.c_str()) == 0, "the link is made");
  // Longer than one tool answer may be, so that an answer has to be cut.
  std::string style = "---\nname: style\ndescription: House style\ntopics: [style]\n---\n# Style\n";
  // A line is 42 characters of text, one to four digits and a line break, so 1200 of them come to
  // about 55,000 bytes.
  for (int i = 0; i < 1200; ++i)
    style += "Keep each line short and each name plain. " + std::to_string(i) + "\n";
  fuzz::WriteScratch("skills/style.md", style);
  fuzz::WriteScratch("node_modules/lint-kit/package.json",
                     R"({"name": "lint-kit", "version": "1.4.0", "quindle": {"path": "skills"}})");
  fuzz::WriteScratch("node_modules/lint-kit/skills/lint/SKILL.md",
                     "---\ndescription: Run the linter\n---\n# Lint\n");
  fuzz::WriteScratch("node_modules/lint-kit/skills/lint/references/rules.md", "# Rules\n");
  fuzz::WriteScratch("quindle/vendor/example.com/skills/pdf/SKILL.md",
                     "---\ndescription: PDF forms\n---\n# PDF\n");
  fuzz::WriteScratch("quindle/vendor/example.com/skills/pdf/references/forms.md", "# Forms\n");

  auto config = config::Load(fuzz::ScratchDir());
  fuzz::Require(config.has_value(), "the configuration loads");
  auto reg = registry::Registry::Open(path::Join(fuzz::ScratchDir(), ".quindle/index.db"));
  fuzz::Require(reg.has_value(), "the registry opens");
  auto summary = refresh::Run(*reg, *config, fuzz::ScratchDir(), refresh::Options{.threads = 1});
  // The four are deploy, style, lint and pdf. A different count would also upset the nine files
  // expected in ListedFiles and the four skills in CheckRepositoryKept.
  fuzz::Require(summary.has_value() && summary->skills_added == 4, "the four skills are indexed");
}

// Each call gives a server with its own session state over the same repository. The find_repo_root
// callback accepts any directory as a root, so it would not itself stop a client from moving the
// server; CheckRepositoryKept tests that the root stays put.
mcp::Server NewServer() {
  return mcp::Server(
      mcp::ServerOptions{.repo_root = fuzz::ScratchDir(),
                         .version = "0.8.0",
                         .root_explicit = true,
                         .find_repo_root = [](const std::string& dir) { return dir; }});
}

// A URI with its percent escapes decoded, so that two spellings of one file compare equal.
std::string Decoded(std::string_view uri) {
  std::string out;
  for (size_t i = 0; i < uri.size(); ++i) {
    // An escape needs two hex digits after the percent sign; otherwise the sign is copied as it
    // is, as in "50%" or "%zz". The casts matter because isxdigit is undefined for negative char
    // values.
    if (uri[i] == '%' && i + 2 < uri.size() &&
        std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(uri.substr(i + 1, 2)), nullptr, 16));
      // Skips the two digits, and the loop steps past the percent sign: "a%2Fb" becomes "a/b".
      // Decoding is a single pass, so "%252F" becomes "%2F", not "/".
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

// Gathers six bits per character and emits a byte as soon as eight are waiting. For "TWE=", T and
// W (19, 22) give 12 bits: 'M' goes out and 4 remain. E (4) makes 10: 'a' goes out, and the
// padding ends the loop with 2 unused bits.
std::string FromBase64(std::string_view text) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const size_t v = kDigits.find(c);
    fuzz::Require(v != std::string_view::npos, "a blob is base64");
    // Bits already emitted are never cleared; they move up and fall off the top of the unsigned
    // value, and the 0xff mask below hides those that remain.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

// What a manifest promised about one file, kept under its decoded URI until a read can be compared
// with it.
struct Published {
  std::string digest;
  uint64_t size = 0;
};

// Every manifest item below `value`, by decoded URI.
void CollectManifest(const Json& value, std::map<std::string, Published>& out) {
  // Goes by the shape of an object, not its place in the answer, so one walk serves both
  // skills/list and skills/get. When a URI turns up again, the later entry replaces the earlier
  // one.
  if (value.is_object()) {
    if (value.contains("uri") && value["uri"].is_string() && value.contains("digest") &&
        value["digest"].is_string() && value.contains("size")) {
      fuzz::Require(value["size"].is_number_unsigned(), "a size is a count of bytes");
      out[Decoded(value["uri"].get<std::string>())] = {value["digest"].get<std::string>(),
                                                       value["size"].get<uint64_t>()};
    }
    // Members are searched even when the object itself was a manifest item, so nested items are
    // found too.
    for (const auto& [key, member] : value.items()) CollectManifest(member, out);
  } else if (value.is_array()) {
    for (const Json& member : value) CollectManifest(member, out);
  }
}

// The files any manifest lists, learnt once from a session that asks for every skill.
const std::set<std::string>& ListedFiles() {
  // The first call also creates the repository, so it has to come before any Session is built; the
  // fuzzer's entry point sees to that. Later calls return the same set.
  static const std::set<std::string> listed = [] {
    BuildRepository();
    mcp::Server server = NewServer();
    server.HandleLine(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
    // back() takes the last line because the server's own notifications come before its answer.
    const Json list =
        Json::parse(server.HandleLine(R"({"jsonrpc":"2.0","id":1,"method":"skills/list"})").back());
    std::map<std::string, Published> items;
    for (const Json& skill : list["result"]["skills"]) {
      Json get = {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "skills/get"}};
      get["params"]["uri"] = skill["uri"];
      CollectManifest(Json::parse(server.HandleLine(get.dump()).back()), items);
    }
    std::set<std::string> uris;
    for (const auto& [uri, item] : items) uris.insert(uri);
    // deploy has four (SKILL.md, guide.md, run.sh, blob.bin), style one, lint two and pdf two. The
    // link escape.md must not be listed, and would make it ten.
    fuzz::Require(uris.size() == 9, "the manifests list the nine files of the four skills");
    return uris;
  }();
  return listed;
}

// Null means that j is no object or lacks the key; a member whose value is JSON null still gives a
// pointer. The pointer leads into j and is valid only as long as j is. Going through it avoids
// indexing a const object by a missing key.
const Json* Member(const Json& j, const char* key) {
  return j.is_object() && j.contains(key) ? &j[key] : nullptr;
}

// A cursor's position: its number, or -1 for one that is not a decimal offset.
int64_t Position(const Json* cursor) {
  // No cursor means the first page, at offset 0. "40" gives 40, while "4x" and "-3" give -1. As
  // the position of a next page, -1 fails every comparison made here, since no starting point lies
  // below it.
  if (cursor == nullptr || cursor->is_null()) return 0;
  if (cursor->is_number_unsigned()) return cursor->get<int64_t>();
  if (!cursor->is_string()) return -1;
  const std::string s = cursor->get<std::string>();
  // Twelve digits fit easily into 64 bits, so std::stoll cannot throw for range, nor for want of
  // digits.
  if (s.empty() || s.size() > 12 || s.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stoll(s);
}

// One client's conversation with one server. Send checks each line as it comes and remembers
// published digests, so a read is compared with what earlier lines of the same session were told.
class Session {
 public:
  // Sorts the server's output into responses and messages of its own, works out from the input
  // what was owed, and checks the count before looking into the response.
  void Send(std::string_view line) {
    const std::vector<std::string> out = server_.HandleLine(line);
    const Json request = Json::parse(line, nullptr, false);
    std::vector<Json> responses;
    bool acknowledged = false;
    for (const std::string& text : out) {
      fuzz::Require(text.find('\n') == std::string::npos, "every message is one line");
      Json message = Json::parse(text, nullptr, false);
      fuzz::Require(message.is_object() && message.value("jsonrpc", "") == "2.0",
                    "every message is a JSON-RPC 2.0 object");
      // A message with a method was started by the server and does not count as a response.
      if (message.contains("method")) {
        acknowledged |= message["method"] == "notifications/subscriptions/acknowledged";
      } else {
        responses.push_back(std::move(message));
      }
    }
    const bool is_request = request.is_object() && request.contains("method") &&
                            request["method"].is_string() && request.contains("id");
    // Two kinds of input expect no answer: a string method without an id, which is a notification,
    // and an id with a result or error but no string method, such as {"id":5,"result":{}}, which
    // is a client's response.
    const bool answerless =
        request.is_object() &&
        (request.contains("method") && request["method"].is_string()
             ? !request.contains("id")
             : request.contains("id") && (request.contains("result") || request.contains("error")));
    const Json* id = Member(request, "id");
    // An id that is an object, array or boolean cannot be relied on to come back, so a request
    // such as {"id":[1],"method":"x"} still needs one response, but its id and result are not
    // compared.
    const bool valid_id = id && (id->is_string() || id->is_number() || id->is_null());
    if (answerless && (!id || valid_id)) {
      fuzz::Require(responses.empty(), "notifications and responses go unanswered");
      return;
    }
    // Applies only when nothing came back. A listen request that was refused has a response and
    // goes on to the ordinary checks.
    if (is_request && valid_id && request["method"] == "subscriptions/listen" &&
        responses.empty()) {
      fuzz::Require(acknowledged, "an open stream is acknowledged");
      return;
    }
    // Reached by malformed lines as well, which are also owed one response.
    fuzz::Require(responses.size() == 1, "a request gets exactly one response");
    const Json& r = responses.front();
    // Must come before r["id"], as it establishes that the member exists.
    CheckShape(r);
    if (is_request && valid_id) {
      fuzz::Require(r["id"] == *id, "a response carries the request's id");
      if (r.contains("result")) CheckResult(request, r["result"]);
    }
  }

  // The repository was given: whatever the client sent, the four skills are still served.
  void CheckRepositoryKept() {
    // Goes straight to the server instead of through Send, and carries the protocol version in its
    // own _meta, so it does not depend on the client having sent initialize.
    const std::vector<std::string> out = server_.HandleLine(
        R"({"jsonrpc":"2.0","id":"end","method":"skills/list","params":{"_meta":{)"
        R"("io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
        R"("io.modelcontextprotocol/clientCapabilities":{}}}})");
    const Json r = Json::parse(out.back(), nullptr, false);
    fuzz::Require(r.contains("result") && r["result"]["skills"].size() == 4,
                  "a client cannot move the server off the repository it was given");
  }

 private:
  static void CheckShape(const Json& r) {
    fuzz::Require(r.contains("id"), "a response carries an id");
    fuzz::Require(r.contains("result") != r.contains("error"),
                  "a response is a result or an error");
    if (const Json* e = Member(r, "error")) {
      fuzz::Require(e->is_object() && Member(*e, "code") && (*e)["code"].is_number_integer() &&
                        Member(*e, "message") && (*e)["message"].is_string(),
                    "an error has a code and a message");
    }
  }

  // Picks the checks by method. Send calls it only for a request with a string method, so the get
  // below cannot throw.
  void CheckResult(const Json& request, const Json& result) {
    fuzz::Require(result.is_object(), "a result is an object");
    const std::string method = request["method"].get<std::string>();
    const Json* params = Member(request, "params");
    const Json* meta = params ? Member(*params, "_meta") : nullptr;
    const Json* version = meta ? Member(*meta, "io.modelcontextprotocol/protocolVersion") : nullptr;
    if (version && *version == "2026-07-28" && method != "initialize") {
      fuzz::Require(Member(result, "resultType") != nullptr, "a 2026-07-28 result has resultType");
    }
    // Recorded for the rest of the session, for CheckRead to use on later lines.
    if (method == "skills/list" || method == "skills/get") CollectManifest(result, published_);
    if (method == "resources/read") CheckRead(result);
    if (method == "resources/list" || method == "skills/list") {
      if (const Json* next = Member(result, "nextCursor")) {
        // A request without a cursor counts as 0, so its next page must start at 1 or later. After
        // cursor "2", a nextCursor of "4" passes, while "2" would send a client round in circles.
        const int64_t from = Position(params ? Member(*params, "cursor") : nullptr);
        fuzz::Require(Position(next) > from, "a next page lies past this one");
      }
    }
    if (method == "tools/call") CheckTool(params ? Member(*params, "arguments") : nullptr, result);
  }

  void CheckRead(const Json& result) {
    const Json* contents = Member(result, "contents");
    fuzz::Require(contents && contents->is_array(), "a read has contents");
    for (const Json& item : *contents) {
      const std::string uri = Decoded(item.value("uri", ""));
      const Json* text = Member(item, "text");
      const Json* blob = Member(item, "blob");
      fuzz::Require((text && text->is_string()) != (blob && blob->is_string()),
                    "a content is text or a blob");
      // A blob is decoded first, so that the secret is looked for, and the digest and size are
      // computed, over the file's bytes and not their base64 form.
      const std::string bytes =
          text ? text->get<std::string>() : FromBase64(blob->get<std::string>());
      // Comes before the skip below, so it covers contents under any URI scheme.
      fuzz::Require(bytes.find(kSecret) == std::string::npos, "nothing outside a skill is read");
      if (!uri.starts_with("skill://")) continue;
      // uri was decoded above, as were the keys of both ListedFiles and published_; without that,
      // another spelling of a listed file would look like an unlisted one.
      fuzz::Require(ListedFiles().contains(uri), "only files the manifests list are read");
      // A file this session has not yet seen in a manifest has nothing to be compared with and
      // passes.
      if (auto p = published_.find(uri); p != published_.end()) {
        fuzz::Require(p->second.digest == mcp::Digest(bytes) && p->second.size == bytes.size(),
                      "a read matches the digest and size published for it");
      }
    }
  }

  // Joins the text items of an answer, so that the budget applies to their sum and not to each
  // one. A call without arguments counts as one with the default limit.
  static void CheckTool(const Json* arguments, const Json& result) {
    std::string text;
    if (const Json* content = Member(result, "content"); content && content->is_array()) {
      for (const Json& item : *content) {
        if (const Json* t = Member(item, "text"); t && t->is_string())
          text += t->get<std::string>();
      }
    }
    if (!arguments || !Member(*arguments, "limit")) {
      fuzz::Require(text.size() <= mcp::kMaxAnswerBytes, "a default answer keeps within budget");
    }
    // Placed after the budget check, which therefore holds for errors too; only the paging check
    // is skipped.
    if (const Json* error = Member(result, "isError"); error && *error == true) return;
    // Searches from the end because skill text in the answer could contain the same words. No
    // match means that no further page was offered.
    const size_t at = text.rfind("(or cursor \"");
    if (at == std::string::npos) return;
    // The searched phrase is 12 characters long, so the number starts at at + 12. std::stoll stops
    // at the closing quote: (or cursor "40" gives 40.
    const int64_t next = std::stoll(text.substr(at + 12, 10));
    int64_t from = 0;
    if (arguments) {
      // When both are given, cursor decides and offset is ignored; with neither, the page began at
      // 0.
      if (const Json* c = Member(*arguments, "cursor"))
        from = Position(c);
      else if (const Json* o = Member(*arguments, "offset"); o && o->is_number_integer())
        from = o->get<int64_t>();
    }
    fuzz::Require(next > from, "the tool's next page lies past this one");
  }

  // Made anew for each session, so what one input's client sent does not carry over in the server
  // object, though the index on disk is shared.
  mcp::Server server_ = NewServer();
  std::map<std::string, Published> published_;
};

// True for an empty line too, since the search then finds nothing.
bool Blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

// Feeds one input's lines, in order, to a fresh Session and then checks that the repository is
// still served. The ListedFiles call must stay first: it creates the files and index that the
// Session's server works on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)ListedFiles();
  // Sessions of a few dozen lines find what longer ones would, far faster.
  const std::vector<std::string_view> lines = fuzz::Fields(fuzz::AsText(data, size), '\n');
  if (lines.size() > 64) return 0;
  Session session;
  for (std::string_view line : lines) {
    // Allows for input with CRLF line ends. It comes before the Blank test, which does not count
    // '\r' as blank.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!Blank(line)) session.Send(line);
  }
  // Has to be last, as it tests the effect of everything the client sent before.
  session.CheckRepositoryKept();
  return 0;
}
