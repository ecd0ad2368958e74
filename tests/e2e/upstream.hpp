#pragma once

// Local stand-ins for the places `get` fetches skill folders from: a Git repository that the
// github.com addresses map to (through git's own url.<base>.insteadOf, set in the environment),
// so that no test reaches the network.
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::e2e {

inline std::string Sha256(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  static const char* hex = "0123456789abcdef";
  std::string out = "sha256:";
  for (unsigned char c : md) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

inline bool IsExecutable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

// The skill folder every test starts from.
inline const std::string kSkillMd =
    "---\nname: pdf\ndescription: Fill PDF forms\n---\n# PDF\nSee FORMS.md and run "
    "scripts/fill.sh.\n";
inline const std::string kForms = "# Forms\n";
inline const std::string kFill = "#!/bin/sh\necho fill\n";
inline const std::string kLogo = std::string("\x89PNG\r\n\x1a\n\0\0", 10);

// A repository "acme/skills" under <work>/git/ holding skills/pdf/, with commits made at fixed
// times by a fixed author, so that their hashes are always the same.
class Upstream {
 public:
  Upstream() {
    dir_ = work_.Mkdir("git/acme/skills");
    Git({"init", "-q", "-b", "main"});
    work_.Write("git/acme/skills/skills/pdf/SKILL.md", kSkillMd);
    work_.Write("git/acme/skills/skills/pdf/FORMS.md", kForms);
    work_.Write("git/acme/skills/skills/pdf/scripts/fill.sh", kFill);
    ::chmod(work_.Path("git/acme/skills/skills/pdf/scripts/fill.sh").c_str(), 0755);
    work_.Write("git/acme/skills/skills/pdf/logo.png", kLogo);
    work_.Write("git/acme/skills/README.md", "# Acme skills\n");
    Commit("first");
  }

  // Runs git in the repository; fails the test on a non-zero exit.
  std::string Git(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"git"};
    all.insert(all.end(), args.begin(), args.end());
    testing::RunOptions opts;
    opts.env = Env();
    for (const char* k : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) opts.env[k] = "Test";
    for (const char* k : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) opts.env[k] = "t@example.com";
    for (const char* k : {"GIT_AUTHOR_DATE", "GIT_COMMITTER_DATE"}) {
      opts.env[k] = "2026-12-01T00:00:00Z";
    }
    auto r = testing::RunProcess("/usr/bin/env", all, dir_, opts);
    if (r.status != 0) ADD_FAILURE() << "git failed: " << r.err;
    return std::string(r.out.substr(0, r.out.find_last_not_of('\n') + 1));
  }
  std::string Commit(const std::string& message) const {
    Git({"add", "-A"});
    Git({"commit", "-q", "-m", message});
    return Head();
  }
  std::string Head() const { return Git({"rev-parse", "HEAD"}); }
  // Writes a file of the repository (relative to its root).
  void Write(const std::string& rel, const std::string& content) const {
    work_.Write("git/acme/skills/" + rel, content);
  }
  void Remove(const std::string& rel) const { std::remove((dir_ + "/" + rel).c_str()); }

  // The environment under which https://github.com/ means the local <work>/git/, and no user
  // or system git configuration of the machine applies.
  std::map<std::string, std::string> Env() const {
    return {{"GIT_CONFIG_NOSYSTEM", "1"},
            {"GIT_CONFIG_GLOBAL", "/dev/null"},
            {"GIT_CONFIG_COUNT", "1"},
            {"GIT_CONFIG_KEY_0", "url.file://" + work_.Path("git") + "/.insteadOf"},
            {"GIT_CONFIG_VALUE_0", "https://github.com/"}};
  }
  std::string FileUrl() const { return "file://" + dir_; }
  const std::string& dir() const { return dir_; }

 private:
  testing::TempDir work_;
  std::string dir_;
};

}  // namespace quindle::e2e
