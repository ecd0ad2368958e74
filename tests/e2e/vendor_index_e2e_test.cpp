// `get` of the skills a site publishes in /.well-known/agent-skills/index.json (served on
// 127.0.0.1), and `import` of skill folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/upstream.hpp"
#include "tests/support/http_server.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using ::testing::HasSubstr;
using testing::HttpResponse;
using testing::HttpServer;
using testing::ProcessResult;
using testing::RunOptions;
using testing::RunQuindle;
using testing::TempDir;

// Publishes skills from a local HTTP server, runs `get` on them and checks what lands in a
// temporary repository; the import tests work from local folders and need no server. MakeArchive
// turns a list of Member entries into archive bytes, Entry describes such bytes with their digest,
// and ServeIndex publishes the entries. Artifacts and index must be served before Get runs, and
// the digest has to be taken from the very bytes served unless a mismatch is wanted.
struct Member {
  std::string name;
  std::string kind;  // "file", "zeros", "symlink", "hardlink"
  std::string data;  // a file's content, the number of zero bytes, a link's target
  // Permission bits only; for a zip, MakeArchive adds the regular-file type itself.
  int mode = 0644;
};

// A .tar.gz or .zip archive of `members`, made by Python's own archive modules, so that the
// hostile ones (a "../" path, a link) can be made exactly.
std::string MakeArchive(const TempDir& dir, const std::vector<Member>& members, bool zip) {
  // Each member becomes an array of four values, in the order in which the Python loops unpack
  // them. dump() throws on text that is not UTF-8, so binary content cannot be passed this way.
  nlohmann::json list = nlohmann::json::array();
  for (const Member& m : members) list.push_back({m.name, m.kind, m.data, m.mode});
  // The zip branch ignores the kind, so links and runs of zeros can be made only as tar. A zip
  // entry keeps its Unix mode in the upper 16 bits of external_attr: 0755 becomes 0100755 there.
  // For tar the size must be set before addfile, which copies that many bytes.
  const std::string script = R"(
import io, json, sys, tarfile, zipfile
out, members, as_zip = sys.argv[1], json.loads(sys.argv[2]), sys.argv[3] == "zip"
if as_zip:
    with zipfile.ZipFile(out, "w") as z:
        for name, kind, data, mode in members:
            info = zipfile.ZipInfo(name)
            info.external_attr = (0o100000 | mode) << 16
            z.writestr(info, data)
else:
    with tarfile.open(out, "w:gz") as t:
        for name, kind, data, mode in members:
            info = tarfile.TarInfo(name)
            info.mode = mode
            if kind in ("file", "zeros"):
                body = b"\0" * int(data) if kind == "zeros" else data.encode()
                info.size = len(body)
                t.addfile(info, io.BytesIO(body))
            else:
                info.type = tarfile.SYMTYPE if kind == "symlink" else tarfile.LNKTYPE
                info.linkname = data
                t.addfile(info)
)";
  // The name is fixed, so a second archive of the same format replaces the first; callers keep the
  // returned bytes, not the file.
  const std::string out = dir.Path(zip ? "a.zip" : "a.tar.gz");
  auto r = testing::RunProcess(
      "/usr/bin/env", {"python3", "-c", script, out, list.dump(), zip ? "zip" : "tar"}, dir.path());
  // ASSERT_EQ would not compile in a function that returns a value, so after a failure the code
  // goes on to read the file.
  EXPECT_EQ(r.status, 0) << r.err;
  return dir.Read(zip ? "a.zip" : "a.tar.gz");
}

std::string Index(const nlohmann::json& skills) {
  return nlohmann::json{{"$schema", "https://schemas.agentskills.io/discovery/0.2.0/schema.json"},
                        {"skills", skills}}
      .dump(2);
}

// The digest is computed from the bytes passed in, not from what the server answers, so a test
// gets a mismatch by passing other bytes.
nlohmann::json Entry(const std::string& name, const std::string& type, const std::string& url,
                     const std::string& bytes) {
  return {{"name", name},
          {"type", type},
          {"description", "d"},
          {"url", url},
          {"digest", e2e::Sha256(bytes)}};
}

class VendorIndexE2E : public ::testing::Test {
 protected:
  ProcessResult Get(const std::string& address) const {
    RunOptions opts;
    // A proxy set on the machine would otherwise receive the requests meant for 127.0.0.1. Both
    // spellings are emptied, since programs differ in which one they read.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
      opts.env[name] = "";
    }
    return RunQuindle({"get", address}, repo.path(), opts);
  }
  std::string Folder(const std::string& name) const {
    return "quindle/vendor/127.0.0.1_" + std::to_string(server.port()) + "/" + name;
  }
  void ServeIndex(const std::vector<nlohmann::json>& skills) {
    nlohmann::json list = nlohmann::json::array();
    for (const nlohmann::json& s : skills) list.push_back(s);
    server.Serve("/.well-known/agent-skills/index.json", {200, "OK", {}, Index(list)});
  }

  // Archives are made in scratch, so they never lie among the files that the checks on repo look
  // at.
  TempDir repo, scratch;
  HttpServer server;
};

TEST_F(VendorIndexE2E, SkillMdAndArchiveEntriesAreVerifiedAndVendoredWhole) {
  const std::string greet = "---\nname: greet\ndescription: Say hello\n---\n# Greet\n";
  for (bool zip : {false, true}) {
    SCOPED_TRACE(zip ? "zip" : "tar.gz");
    // Only the folder is cleared. The lock stays, so the zip round also runs `get` over the
    // entries of the tar.gz round.
    std::filesystem::remove_all(repo.Path("quindle"));
    const std::string archive = MakeArchive(scratch,
                                            {{"SKILL.md", "file", e2e::kSkillMd, 0644},
                                             {"scripts/fill.sh", "file", e2e::kFill, 0755},
                                             {"LICENSE.txt", "file", "MIT\n", 0644}},
                                            zip);
    server.Serve("/.well-known/agent-skills/greet/SKILL.md", {200, "OK", {}, greet});
    // Both formats are served under the same name, so its ending cannot tell them apart.
    server.Serve("/dl/pdf.archive", {200, "OK", {}, archive});
    // One address relative to the index, one absolute on the same host.
    ServeIndex({Entry("greet", "skill-md", "greet/SKILL.md", greet),
                Entry("pdf", "archive", server.Url("/dl/pdf.archive"), archive),
                Entry("later", "plugin", "later.bin", "x")});
    auto r = Get(server.Url("/.well-known/agent-skills/index.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(repo.Read(Folder("greet/SKILL.md")), greet);
    EXPECT_EQ(repo.Read(Folder("pdf/SKILL.md")), e2e::kSkillMd);
    EXPECT_EQ(repo.Read(Folder("pdf/LICENSE.txt")), "MIT\n");
    EXPECT_TRUE(e2e::IsExecutable(repo.Path(Folder("pdf/scripts/fill.sh"))));
    // An entry of type plugin is passed over without failing the run, although nothing is served
    // at its address.
    EXPECT_FALSE(repo.Exists(Folder("later")));
    EXPECT_THAT(repo.Read("quindle.lock"), HasSubstr("\"type\": \"index\",\n        \"url\": \"" +
                                                     server.Url("/.well-known/agent-skills/") +
                                                     "index.json\",\n        \"skill\": \"pdf\""));
  }
  // One skill by name.
  std::filesystem::remove_all(repo.Path("quindle"));
  // The address stops at the directory, without index.json, and the part after # picks the skill.
  // The index is still the one served in the zip round.
  ASSERT_EQ(Get(server.Url("/.well-known/agent-skills/#greet")).status, 0);
  EXPECT_TRUE(repo.Exists(Folder("greet/SKILL.md")));
  EXPECT_FALSE(repo.Exists(Folder("pdf")));
}

TEST_F(VendorIndexE2E, UnsafeOrUnverifiedArtifactsAreRefusedAndNothingIsWritten) {
  // Put into the archives as a valid SKILL.md, so that the entry beside it is the reason for the
  // refusal.
  const std::string good = "---\nname: ok\n---\nfine\n";
  struct Case {
    std::string name;
    std::vector<Member> members;  // empty: the SKILL.md `good` with a wrong digest
    std::string error;
  };
  // The hard link is refused although its target is inside the archive. The last case unpacks to
  // 70 << 20 = 73400320 bytes, above the limit of 67108864 (64 << 20), and passes its size as a
  // number because such a body would not fit in a command-line argument.
  const std::vector<Case> cases = {
      {"digest mismatch", {}, "digest mismatch for "},
      {"traversal",
       {{"SKILL.md", "file", good, 0644}, {"../../evil.md", "file", "x", 0644}},
       "file path \"../../evil.md\" leaves its folder"},
      {"absolute",
       {{"SKILL.md", "file", good, 0644}, {"/tmp/evil", "file", "x", 0644}},
       "absolute file path"},
      {"symlink",
       {{"SKILL.md", "file", good, 0644}, {"key", "symlink", "/etc/passwd", 0644}},
       "entry \"key\" is a link"},
      {"hard link",
       {{"SKILL.md", "file", good, 0644}, {"copy", "hardlink", "SKILL.md", 0644}},
       "entry \"copy\" is a link"},
      {"no SKILL.md", {{"README.md", "file", good, 0644}}, "no SKILL.md at the archive's root"},
      {"bomb",
       {{"SKILL.md", "file", good, 0644}, {"big", "zeros", std::to_string(70 << 20), 0644}},
       "unpacks to more than 67108864 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.members.empty()) {
      server.Serve("/ok/SKILL.md", {200, "OK", {}, good});
      // The server sends `good`, but the digest covers `good` with more text after it, so the two
      // cannot agree.
      ServeIndex({Entry("ok", "skill-md", "/ok/SKILL.md", good + "tampered")});
    } else {
      const std::string archive = MakeArchive(scratch, c.members, false);
      server.Serve("/a.tar.gz", {200, "OK", {}, archive});
      // A good skill first: it is not written either when a later one is refused.
      server.Serve("/ok/SKILL.md", {200, "OK", {}, good});
      ServeIndex({Entry("first", "skill-md", "/ok/SKILL.md", good),
                  Entry("bad", "archive", "/a.tar.gz", archive)});
    }
    auto r = Get(server.Url("/.well-known/agent-skills/index.json"));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(c.error));
    // Nothing is cleaned up between cases, so a file written in one would make the later ones fail
    // too.
    EXPECT_FALSE(repo.Exists("quindle"));
    EXPECT_FALSE(repo.Exists("quindle.lock"));
  }
}

TEST(ImportFoldersE2E, BatchImportsEachSkillFolderWholeAndLooseFilesAsBefore) {
  TempDir repo;
  repo.Write("quindle.json",
             R"({"version": 1, "rules": [{"scope": "**", "skills": ["quindle/vendor/local"]}]})");
  repo.Write("in/pdf/SKILL.md", e2e::kSkillMd);
  repo.Write("in/pdf/scripts/fill.sh", e2e::kFill);
  ::chmod(repo.Path("in/pdf/scripts/fill.sh").c_str(), 0755);
  repo.Write("in/pdf/LICENSE.txt", "MIT\n");
  repo.Write("in/deploy/SKILL.md", "---\nname: deploy\ndescription: Ship it\n---\n# Deploy\n");
  repo.Write("in/notes.md", "---\nname: notes\n---\n# Notes\n");
  repo.Write("in/misc/readme.txt", "not a skill\n");
  auto r = RunQuindle({"import", "--batch", "in"}, repo.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // A skill folder counts once however many files it holds: pdf, deploy and notes.md make three,
  // and misc adds nothing.
  EXPECT_THAT(r.err, HasSubstr("Imported 3 files"));
  EXPECT_EQ(repo.Read("quindle/vendor/local/pdf/SKILL.md"), e2e::kSkillMd);
  EXPECT_EQ(repo.Read("quindle/vendor/local/pdf/LICENSE.txt"), "MIT\n");
  EXPECT_TRUE(e2e::IsExecutable(repo.Path("quindle/vendor/local/pdf/scripts/fill.sh")));
  EXPECT_TRUE(repo.Exists("quindle/vendor/local/deploy/SKILL.md"));
  EXPECT_TRUE(repo.Exists("quindle/vendor/local/notes.md"));
  // The input has no such file; the import puts a test stub beside the loose skill.
  EXPECT_TRUE(repo.Exists("quindle/vendor/local/notes.test.md"));
  EXPECT_FALSE(repo.Exists("quindle/vendor/local/misc"));
  const std::string lock = repo.Read("quindle.lock");
  // The closing quote is part of the text searched for. Without it, "local" would also match the
  // entries of local/pdf and local/deploy.
  for (const char* folder : {"local/deploy\"", "local/pdf\"", "local\""}) {
    EXPECT_THAT(lock, HasSubstr(std::string("\"folder\": \"quindle/vendor/") + folder));
  }
}

TEST(ImportFoldersE2E, AnImportedSkillMdNoLongerHidesTheOtherImports) {
  TempDir repo;
  repo.Write("quindle.json",
             R"({"version": 1, "rules": [{"scope": "**", "skills": ["quindle/vendor/local"]}]})");
  repo.Write("x/pdf/SKILL.md", e2e::kSkillMd);
  repo.Write("deploy.md", "---\nname: deploy\ndescription: Ship it\n---\n# Deploy\n");
  ASSERT_EQ(RunQuindle({"import", "x/pdf/SKILL.md", "-q"}, repo.path()).status, 0);
  ASSERT_EQ(RunQuindle({"import", "deploy.md", "-q"}, repo.path()).status, 0);
  EXPECT_TRUE(repo.Exists("quindle/vendor/local/pdf/SKILL.md"));
  // A SKILL.md directly in local would make that whole folder one skill, and deploy.md beside it
  // would no longer count as its own.
  EXPECT_FALSE(repo.Exists("quindle/vendor/local/SKILL.md"));
  ASSERT_EQ(RunQuindle({"refresh", "-q"}, repo.path()).status, 0);
  auto q = RunQuindle({"query", "--json"}, repo.path());
  // The line break after the number keeps 2 from matching the start of a longer one, such as 20.
  EXPECT_THAT(q.out, HasSubstr("\"total_skills\": 2\n"));
}

TEST_F(VendorIndexE2E, ASingleSkillMdIsStoredInAFolderNamedAfterItsOwn) {
  server.Serve("/o/r/main/pdf/SKILL.md", {200, "OK", {}, e2e::kSkillMd});
  auto r = Get(server.Url("/o/r/main/pdf/SKILL.md"));
  ASSERT_EQ(r.status, 0) << r.err;
  // The directories of the address are kept below the site's folder, and the file name at its end
  // does not become another folder.
  EXPECT_TRUE(repo.Exists(Folder("o/r/main/pdf/SKILL.md")));
  EXPECT_FALSE(repo.Exists(Folder("o/r/main/pdf/SKILL.md/SKILL.md")));
}

}  // namespace
}  // namespace quindle
