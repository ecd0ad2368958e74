// Rule entries over a generated tree: the input lays out files, directories and links in a
// scratch repository, then names entries; each entry is classified and expanded as the scan
// does. Whatever the tree and the entries, every file an expansion gives exists, lies inside
// the repository's real path once links are resolved, is named without "." or ".." elements,
// and comes once, in order; walks end (link cycles included).
//
// Input: lines. "f <path>" a skill file with a frontmatter block, "m <path>" Markdown without
// one, "d <path>" a directory, "l <path> <target>" a symbolic link, "e <entry>" an entry.
// Paths of the tree are relative, of plain names; link targets and entries are taken as given.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "fuzz/fuzz_support.hpp"
#include "scanner/entries.hpp"

using namespace quindle;

namespace {

// A relative path of plain names that stays below the scratch directory, or empty.
std::string TreePath(std::string_view p) {
  if (p.empty() || p.size() > 200 || p.front() == '/') return "";
  for (std::string_view rest = p; !rest.empty();) {
    const size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
      return "";
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return std::string(p);
}

void Build(const std::string& repo, std::string_view kind, std::string_view rest) {
  if (kind == "l") {
    const auto [where, target] = fuzz::SplitFirst(rest, ' ');
    const std::string rel = TreePath(where);
    if (rel.empty() || target.empty() || target.find('\0') != std::string_view::npos) return;
    const std::string link = path::Join(repo, rel);
    (void)fs::MkdirAll(path::Dir(link));
    (void)::symlink(std::string(target).c_str(), link.c_str());
    return;
  }
  const std::string rel = TreePath(rest);
  if (rel.empty()) return;
  const std::string p = path::Join(repo, rel);
  if (kind == "d") {
    (void)fs::MkdirAll(p);
  } else if (kind == "f" || kind == "m") {
    (void)fs::MkdirAll(path::Dir(p));
    (void)fs::WriteFileIfAbsent(p, kind == "f" ? "---\nname: x\n---\nbody\n" : "no block\n");
  }
}

void Check(const std::string& repo, const std::string& real_root, std::string_view entry) {
  const scanner::RuleEntry classified = scanner::ClassifyEntry(repo, entry);
  auto expanded = scanner::ExpandEntry(repo, classified);
  if (!expanded) return;
  std::string previous;
  for (const scanner::EntryFile& f : expanded->files) {
    fuzz::Require(f.rel > previous || previous.empty(), "files come once, in order");
    previous = f.rel;
    fuzz::Require(path::Clean(f.rel) == f.rel && !path::EscapesUp(f.rel) && !path::IsAbs(f.rel),
                  "a file is named below the repository without . or ..");
    const std::string abs = path::Join(repo, f.rel);
    struct stat st {};
    fuzz::Require(::lstat(abs.c_str(), &st) == 0, "a file given exists under its name");
    char real[PATH_MAX];
    if (::realpath(abs.c_str(), real) != nullptr) {
      fuzz::Require(scanner::InsideReal(real_root, real), "a file lies inside the repository");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  fuzz::ClearScratch();
  const std::string repo = path::Join(fuzz::ScratchDir(), "repo");
  (void)fs::MkdirAll(repo);
  const std::string real_root = scanner::RealPath(repo);
  std::vector<std::string_view> entries;
  for (std::string_view line : fuzz::Fields(fuzz::AsText(data, size), '\n')) {
    const auto [kind, rest] = fuzz::SplitFirst(line, ' ');
    if (kind == "e") {
      if (entries.size() < 16) entries.push_back(rest);
    } else {
      Build(repo, kind, rest);
    }
  }
  for (std::string_view entry : entries) Check(repo, real_root, entry);
  return 0;
}
