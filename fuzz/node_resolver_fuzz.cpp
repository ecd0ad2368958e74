// Dependency discovery over a generated tree of directories, files and links: a repository
// (repo/) with its rules' boundaries at its root and at "packages/*", inside a parent that may
// hold hoisted packages, beside a directory (outside/) that links may point into. Whatever the
// package.json files, workspace declarations and links say, the scan never crashes, comes out
// the same twice, plans no package file whose real path lies outside its package, and gives
// every member a scope that covers exactly its directory.
//
// Input: one instruction per line, at most 64: "d <path>" makes a directory, "f <path> <text>"
// writes a file ("\n" in the text stands for a line break), "l <path> <target>" makes a link.
// Paths are relative to the scratch directory, never climb and never pass through a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "base/path.hpp"
#include "base/scope.hpp"
#include "base/text.hpp"
#include "fuzz/fuzz_support.hpp"
#include "scanner/scanner.hpp"

using namespace quindle;

namespace {

// Makes the directories leading to `rel` below the scratch directory, none of them a link;
// false when one of them is a link or a file, or `rel` climbs.
bool MakeParents(const std::string& rel) {
  if (rel.empty() || rel.starts_with('/')) return false;
  std::string at = fuzz::ScratchDir();
  const std::vector<std::string> parts = text::Split(rel, '/');
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].empty() || parts[i] == "." || parts[i] == "..") return false;
    at += "/" + parts[i];
    struct stat st {};
    if (::lstat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
    } else if (::mkdir(at.c_str(), 0755) != 0) {
      return false;
    }
  }
  const std::string& last = parts.back();
  return !last.empty() && last != "." && last != ".." && last.size() < 200;
}

void Apply(std::string_view line) {
  if (line.size() < 3 || line[1] != ' ') return;
  auto [target, rest] = fuzz::SplitFirst(line.substr(2), ' ');
  const std::string rel(target);
  if (!MakeParents(rel)) return;
  const std::string abs = fuzz::ScratchDir() + "/" + rel;
  switch (line[0]) {
    case 'd':
      (void)::mkdir(abs.c_str(), 0755);
      break;
    case 'f': {
      const int fd = ::open(abs.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
      if (fd < 0) return;
      const std::string text = text::ReplaceAll(rest, "\\n", "\n");
      (void)!::write(fd, text.data(), text.size());
      ::close(fd);
      break;
    }
    case 'l':
      (void)::symlink(std::string(rest).c_str(), abs.c_str());
      break;
    default:
      break;
  }
}

std::string Real(const std::string& p) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(p, ec);
  return ec ? "" : real.string();
}

bool Inside(const std::string& base, const std::string& p) {
  auto rel = path::Rel(base, p);
  return rel && !path::EscapesUp(*rel);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ClearScratch();
  const std::vector<std::string_view> lines = fuzz::Fields(fuzz::AsText(data, size), '\n');
  if (lines.size() > 64) return 0;
  (void)::mkdir((fuzz::ScratchDir() + "/repo").c_str(), 0755);
  for (std::string_view line : lines) Apply(line);
  const std::string repo = fuzz::ScratchDir() + "/repo";
  struct stat st {};
  if (::lstat(repo.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;

  config::Config config;
  config.rules = {{"**", {}, "."}, {"apps/**", {}, "packages/*"}};
  const scanner::Scanner scanner = scanner::Scanner::New(repo, config, /*include_dev=*/true);
  const scanner::ScanPlan plan = scanner.Plan();
  const scanner::ScanPlan again = scanner.Plan();
  fuzz::Require(plan.files.size() == again.files.size(), "a scan plans the same files twice");
  for (size_t i = 0; i < plan.files.size(); ++i) {
    fuzz::Require(plan.files[i].rel_path == again.files[i].rel_path,
                  "a scan plans the same files twice");
  }
  for (const scanner::ScanPlan::DepSkill& d : plan.deps) {
    const std::string file = Real(plan.files[d.file].abs_path);
    if (file.empty()) continue;  // dangling: read as vanished
    const scanner::Provenance& p = plan.provenances[d.provenance];
    const std::string package = Real(path::Join(repo, p.package_root));
    fuzz::Require(!package.empty() && Inside(package, file),
                  "a package's skill lies inside the package");
  }
  for (const scanner::MemberBoundary& m : plan.members) {
    fuzz::Require(!path::EscapesUp(m.dir), "a member lies inside the repository");
    fuzz::Require(scope::ScopeCoversPath(m.scope, m.dir + "/x") &&
                      scope::GlobMatchPath(m.scope, m.dir + "/x"),
                  "a member's scope covers its directory");
  }
  return 0;
}
