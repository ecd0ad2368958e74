// `get` of whole skill folders from a Git repository, the lock file that records them, and
// `update`, `remove` and `doctor` working from that lock. The repository is a local one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/upstream.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using e2e::Upstream;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ProcessResult;
using testing::RunOptions;
using testing::RunQuindle;
using testing::TempDir;

// Runs the quindle program in a temporary repository against a local Git upstream, then checks
// exit status, messages, vendored files and the text of the lock. The fixture gives each test a
// new upstream and repository, and Run hands the upstream's environment to the child process.
// Tests of update, remove and doctor call get first, because those commands start from the lock it
// writes. kFolder is where the pdf skill of acme/skills lands: host, owner and repository, then
// the last element of the path, so skills/pdf ends in /pdf.
const std::string kFolder = "quindle/vendor/github.com/acme/skills/pdf";

class VendorGitE2E : public ::testing::Test {
 protected:
  // Only the configuration exists at the start. FailuresWriteNothing relies on that when it checks
  // that neither the quindle folder nor quindle.lock is there.
  VendorGitE2E() { repo.Write("quindle.json", R"({"version": 1, "rules": []})"); }
  ProcessResult Run(std::vector<std::string> args) const {
    RunOptions opts;
    opts.env = upstream.Env();
    return RunQuindle(args, repo.path(), opts);
  }
  // The lock file with its review time (which changes on every run) replaced by "<time>".
  std::string Lock() const {
    // Just the UTC form with whole seconds and a final Z matches. A time in another form stays in
    // the text, so the comparison of the whole lock fails.
    static const std::regex time("\"reviewed\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\"");
    return std::regex_replace(repo.Read("quindle.lock"), time, "\"reviewed\": \"<time>\"");
  }

  Upstream upstream;
  TempDir repo;
};

TEST_F(VendorGitE2E, EveryAddressFormVendorsTheWholeFolder) {
  // No commit is made during this test, so each address must resolve to this one, whether it names
  // main, the commit itself or no ref.
  const std::string first = upstream.Head();
  // A git+ address is filed under the path of the repository. With an upstream in /tmp/u the
  // folder is quindle/vendor/tmp/u/pdf, which needs dir() to begin with a slash.
  const std::string plain = "quindle/vendor" + upstream.dir() + "/pdf";
  struct Case {
    std::string address, folder, ref;
  };
  // The ref is recorded as the address gives it and stays empty when there is none, while the
  // resolved commit is filled in either way. A blob address of SKILL.md stands for its folder, and
  // slashes around the path after # are dropped.
  const Case cases[] = {
      {"https://github.com/acme/skills/tree/main/skills/pdf", kFolder, "main"},
      {"https://github.com/acme/skills/blob/main/skills/pdf/SKILL.md", kFolder, "main"},
      {"acme/skills/skills/pdf", kFolder, ""},
      {"acme/skills/skills/pdf@" + first, kFolder, first},
      {"git+" + upstream.FileUrl() + "@main#skills/pdf", plain, "main"},
      {"git+" + upstream.FileUrl() + "#/skills/pdf/", plain, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Several cases share a folder, so files left by one would satisfy the checks of the next.
    // Neither call fails in the first round, when there is nothing to remove.
    std::filesystem::remove_all(repo.Path("quindle"));
    std::filesystem::remove(repo.Path("quindle.lock"));
    auto r = Run({"get", c.address});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(repo.Read(c.folder + "/SKILL.md"), e2e::kSkillMd);
    EXPECT_EQ(repo.Read(c.folder + "/FORMS.md"), e2e::kForms);
    EXPECT_EQ(repo.Read(c.folder + "/logo.png"), e2e::kLogo);
    EXPECT_EQ(repo.Read(c.folder + "/scripts/fill.sh"), e2e::kFill);
    // The executable bit is checked both ways, so setting it on every file would fail as well as
    // losing it.
    EXPECT_TRUE(e2e::IsExecutable(repo.Path(c.folder + "/scripts/fill.sh")));
    EXPECT_FALSE(e2e::IsExecutable(repo.Path(c.folder + "/FORMS.md")));
    // Only the folder: nothing else of the repository comes along.
    EXPECT_FALSE(repo.Exists(c.folder + "/README.md"));
    // The line break right after the name shows that no other file follows logo.png in the list.
    EXPECT_THAT(r.err, HasSubstr("Binary files, copied without review: logo.png\n"));
    EXPECT_THAT(Lock(), HasSubstr("\"folder\": \"" + c.folder + "\""));
    EXPECT_THAT(Lock(), HasSubstr("\"ref\": \"" + c.ref + "\""));
    EXPECT_THAT(Lock(), HasSubstr("\"resolved\": \"" + first + "\""));
  }
}

TEST_F(VendorGitE2E, TheLockRecordsSourceCommitAndEveryFile) {
  ASSERT_EQ(Run({"get", "acme/skills/skills/pdf@main"}).status, 0);
  // The test stub beside SKILL.md is the user's, so the lock leaves it out.
  EXPECT_TRUE(repo.Exists(kFolder + "/SKILL.test.md"));
  // The whole text is compared, which also fixes the order of the files: by byte value, so
  // capitals come before logo.png. Sizes and digests belong to the contents in upstream.hpp and
  // have to change with them.
  EXPECT_EQ(Lock(), R"({
  "version": 1,
  "skills": [
    {
      "name": "pdf",
      "folder": "quindle/vendor/github.com/acme/skills/pdf",
      "kind": "folder",
      "source": {
        "type": "git",
        "repository": "https://github.com/acme/skills",
        "path": "skills/pdf",
        "ref": "main"
      },
      "resolved": ")" + upstream.Head() +
                        R"(",
      "reviewed": "<time>",
      "files": [
        {
          "path": "FORMS.md",
          "size": 8,
          "digest": "sha256:111198a69a324efe68bb9dd7e0ca9cb2e50e1c374da3d383a7d3569824965082"
        },
        {
          "path": "SKILL.md",
          "size": 90,
          "digest": "sha256:c3877827729b4935593bd84f6ce8c9cbdf3ca4b4405bfc25e50cb909415c05cc"
        },
        {
          "path": "logo.png",
          "size": 10,
          "digest": "sha256:3d5ccb0cef4d3fd8b2474faf2038fbbb654c5c4e992aef8df4a48e8a3372d362"
        },
        {
          "path": "scripts/fill.sh",
          "size": 20,
          "digest": "sha256:12b3f04e7b83457e851332b7a4f68ffba6cdefe7ced14c699395432fc8499819"
        }
      ]
    }
  ]
}
)");
}

TEST_F(VendorGitE2E, FailuresWriteNothing) {
  struct Case {
    std::string address, error;
  };
  // The address acme/skills@main has no path and so means the root of the repository. The path
  // skills/../pdf would come out as pdf, still inside the repository, but is refused all the same.
  const Case cases[] = {
      {"acme/skills/skills/none", "no folder \"skills/none\""},
      {"acme/skills@main", "holds no SKILL.md; it is not a skill folder"},
      {"acme/missing/skills/pdf", "git clone: fatal:"},
      {"acme/skills/skills/pdf@no-such-branch", "git clone:"},
      {"acme/skills/skills/../pdf", "leaves its folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    auto r = Run({"get", c.address});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(c.error));
    EXPECT_FALSE(repo.Exists("quindle"));
    EXPECT_FALSE(repo.Exists("quindle.lock"));
  }
}

TEST_F(VendorGitE2E, MissingGitIsNamed) {
  RunOptions opts;
  opts.env = upstream.Env();
  // Set after the upstream's environment is copied, so that this value wins. Run builds its own
  // options, which is why the test calls RunQuindle directly.
  opts.env["PATH"] = repo.Path("no-such-dir");
  auto r = RunQuindle({"get", "acme/skills/skills/pdf"}, repo.path(), opts);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Error: fetching https://github.com/acme/skills: git not found — "
                               "install git to fetch skills from Git repositories\n"));
  EXPECT_FALSE(repo.Exists("quindle"));
}

TEST_F(VendorGitE2E, UpdateReportsThenAppliesANewCommitAndGuardsLocalEdits) {
  ASSERT_EQ(Run({"get", "acme/skills/skills/pdf@main"}).status, 0);
  auto same = Run({"update", "--dry-run"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_THAT(same.err, HasSubstr("pdf is up to date"));

  // One file changed, one added and one removed, so that each mark of the report appears. The text
  // of the added file is also what the review has to flag.
  upstream.Write("skills/pdf/FORMS.md", "# Forms, second edition\n");
  upstream.Write("skills/pdf/references/tables.md", "Clean up with rm -rf build/ first.\n");
  upstream.Remove("skills/pdf/logo.png");
  const std::string second = upstream.Commit("second");
  // Read raw and not through Lock(), so that a rewrite changing no more than the review time can
  // show up too.
  const std::string before = repo.Read("quindle.lock");

  auto dry = Run({"update", "--dry-run"});
  // A dry run exits with 1 when there is something to update and with 0 when there is not, as the
  // runs before and after this one show.
  EXPECT_EQ(dry.status, 1);
  EXPECT_THAT(dry.err,
              HasSubstr("      ~ FORMS.md\n      - logo.png\n      + references/tables.md\n"));
  EXPECT_THAT(dry.err, HasSubstr("Error: 1 vendored skill(s) can be updated\n"));
  EXPECT_EQ(repo.Read("quindle.lock"), before);
  EXPECT_EQ(repo.Read(kFolder + "/FORMS.md"), e2e::kForms);

  // The review covers what changed, each finding naming its file.
  auto flagged = Run({"update", "--yes"});
  // --yes does not override a finding of the review: the update stops and the lock stays as it
  // was.
  EXPECT_EQ(flagged.status, 1);
  EXPECT_THAT(flagged.err, HasSubstr("  • references/tables.md: dangerous file system command\n"));
  EXPECT_EQ(repo.Read("quindle.lock"), before);

  // The second commit leaves SKILL.md alone, yet an edit to it holds back the whole update,
  // FORMS.md included. The review is skipped in the next run so that the refusal can come from the
  // edit alone.
  repo.Write(kFolder + "/SKILL.md", "my own notes\n");
  auto edited = Run({"update", "--yes", "--skip-review"});
  EXPECT_EQ(edited.status, 1);
  EXPECT_THAT(edited.err, HasSubstr("pdf was edited locally (" + kFolder + "/SKILL.md)"));
  EXPECT_EQ(repo.Read(kFolder + "/SKILL.md"), "my own notes\n");
  EXPECT_EQ(repo.Read(kFolder + "/FORMS.md"), e2e::kForms);

  auto forced = Run({"update", "pdf", "--yes", "--skip-review", "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(repo.Read(kFolder + "/SKILL.md"), e2e::kSkillMd);
  EXPECT_EQ(repo.Read(kFolder + "/FORMS.md"), "# Forms, second edition\n");
  EXPECT_TRUE(repo.Exists(kFolder + "/references/tables.md"));
  EXPECT_FALSE(repo.Exists(kFolder + "/logo.png"));
  // The stub is not in the lock, so it survives the update, while logo.png, which the old lock
  // listed, is deleted.
  EXPECT_TRUE(repo.Exists(kFolder + "/SKILL.test.md"));
  EXPECT_THAT(Lock(), HasSubstr("\"resolved\": \"" + second + "\""));
  EXPECT_THAT(Lock(), Not(HasSubstr("logo.png")));
  EXPECT_EQ(Run({"update", "--dry-run"}).status, 0);
}

TEST_F(VendorGitE2E, RemoveDeletesTheLockedFilesUnlessOthersWouldGoToo) {
  ASSERT_EQ(Run({"get", "acme/skills/skills/pdf"}).status, 0);
  // The lock does not list this file, and removing the folder would delete it too. The message
  // names it but not SKILL.test.md, which is just as unlisted.
  repo.Write(kFolder + "/notes.txt", "mine\n");
  auto refused = Run({"remove", "pdf"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("does not list (notes.txt); use --force"));
  EXPECT_TRUE(repo.Exists(kFolder + "/SKILL.md"));

  std::filesystem::remove(repo.Path(kFolder + "/notes.txt"));
  // The folder serves as well as the name to pick the skill.
  auto r = Run({"remove", kFolder});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Run 'quindle refresh'"));
  // The folder and the folders above it that held nothing else are gone.
  EXPECT_FALSE(repo.Exists("quindle/vendor/github.com"));
  // The lock stays behind with an empty list. Without skills it holds no review time, so the raw
  // text can be compared.
  EXPECT_EQ(repo.Read("quindle.lock"), "{\n  \"version\": 1,\n  \"skills\": []\n}\n");

  ASSERT_EQ(Run({"get", "acme/skills/skills/pdf"}).status, 0);
  repo.Write(kFolder + "/notes.txt", "mine\n");
  ASSERT_EQ(Run({"remove", "pdf", "--force"}).status, 0);
  EXPECT_FALSE(repo.Exists(kFolder));
  // The skill has left the lock, so removing it again is an error.
  EXPECT_EQ(Run({"remove", "pdf"}).status, 1);
}

TEST_F(VendorGitE2E, DoctorReportsDriftFromTheLock) {
  ASSERT_EQ(Run({"get", "acme/skills/skills/pdf"}).status, 0);
  // The same skill by a second address gets its own folder. One copy can then drift file by file
  // while the other loses its folder altogether.
  ASSERT_EQ(Run({"get", "git+" + upstream.FileUrl() + "#skills/pdf"}).status, 0);
  repo.Write(kFolder + "/FORMS.md", "changed\n");
  repo.Write(kFolder + "/extra.md", "added\n");
  std::filesystem::remove(repo.Path(kFolder + "/logo.png"));
  const std::string other = "quindle/vendor" + upstream.dir() + "/pdf";
  std::filesystem::remove_all(repo.Path(other));
  auto r = Run({"doctor", "--json"});
  EXPECT_THAT(r.out, HasSubstr("vendored file " + kFolder + "/FORMS.md differs from quindle.lock"));
  EXPECT_THAT(r.out, HasSubstr("vendored file " + kFolder + "/logo.png is missing"));
  EXPECT_THAT(r.out, HasSubstr("file " + kFolder + "/extra.md is not listed in quindle.lock"));
  EXPECT_THAT(r.out, HasSubstr("vendored skill pdf: folder " + other + " is gone"));
  // The stub is unlisted just like extra.md, but it does not count as drift.
  EXPECT_THAT(r.out, Not(HasSubstr("SKILL.test.md")));
}

}  // namespace
}  // namespace quindle
