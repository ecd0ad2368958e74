#include "scanner/entries.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "base/fs.hpp"
#include "base/glob.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "scanner/plan.hpp"

namespace quindle::scanner {

namespace {

constexpr std::string_view kGlobChars = "*?[{";

// The path of `p` below `root`, "/" form.
std::string RelTo(const std::string& root, const std::string& p) {
  return path::ToSlash(path::Rel(root, p).value_or(p));
}

// The leading elements of a pattern that hold no special character: the directory its walk
// starts from ("." when the first element already is special).
std::string FixedLeadingDirs(std::string_view pattern) {
  std::string fixed;
  for (const std::string& element : text::Split(pattern, '/')) {
    if (element.find_first_of("*?[{\\") != std::string::npos) break;
    fixed += (fixed.empty() ? "" : "/") + element;
  }
  // Every element but the last is a directory; a pattern is never only fixed elements.
  return fixed.empty() ? "." : fixed;
}

// The elements of a pattern that begin with literal text, compiled: a directory that walks
// pass over by default ("node_modules", ".claude") is entered when one of them matches its
// name, so ".claude/skills/**" and "**/.claude/skills/*/SKILL.md" reach ".claude" while "**"
// alone never walks into ".git".
std::vector<glob::Glob> NamingElements(std::string_view pattern) {
  std::vector<glob::Glob> out;
  for (const std::string& element : text::Split(pattern, '/')) {
    if (element.empty() || kGlobChars.find(element[0]) != std::string_view::npos ||
        element[0] == '\\') {
      continue;
    }
    if (auto g = glob::Glob::Compile(element)) out.push_back(std::move(*g));
  }
  return out;
}

SkillDir DirectoryWalk(const std::string& root, const std::string& rel) {
  return SkillDir{
      .path = path::Join(root, rel),
      .enter = [](const std::string& dir) { return !SkippedByDefault(path::Base(dir)); },
  };
}

SkillDir PatternWalk(const std::string& root, const std::string& pattern, glob::Glob compiled) {
  auto g = std::make_shared<const glob::Glob>(std::move(compiled));
  auto naming = std::make_shared<const std::vector<glob::Glob>>(NamingElements(pattern));
  return SkillDir{
      .path = path::Join(root, FixedLeadingDirs(pattern)),
      .enter =
          [root, g, naming](const std::string& dir) {
            const std::string name = path::Base(dir);
            if (SkippedByDefault(name) &&
                std::none_of(naming->begin(), naming->end(),
                             [&](const glob::Glob& e) { return e.Match(name); })) {
              return false;
            }
            return g->CanMatchBelow(RelTo(root, dir));
          },
      // A skill's test file comes with it, matched or not.
      .take =
          [root, g](const std::string& file) {
            const std::string rel = RelTo(root, file);
            return g->Match(rel) || (IsTestPath(rel) && g->Match(TestedPath(rel)));
          },
  };
}

// A relative path that cleaning leaves as it is and that climbs nowhere: no empty, "." or ".."
// element, no leading or trailing "/".
bool IsPlainRelative(std::string_view p) {
  if (p.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t end = std::min(p.find('/', start), p.size());
    const std::string_view element = p.substr(start, end - start);
    if (element.empty() || element == "." || element == "..") return false;
    if (end == p.size()) return true;
    start = end + 1;
  }
}

bool IsPlainAbsolute(std::string_view p) {
  return p == "/" || (p.starts_with('/') && IsPlainRelative(p.substr(1)));
}

}  // namespace

std::string JoinToRoot(const std::string& root, std::string_view rel) {
  if (!IsPlainAbsolute(root) || !IsPlainRelative(rel)) return path::Join(root, rel);
  std::string out;
  out.reserve(root.size() + 1 + rel.size());
  out += root;
  if (root != "/") out += '/';
  out += rel;
  return out;
}

bool SkippedByDefault(std::string_view name) {
  return name == "node_modules" || name.starts_with(".");
}

RuleEntry ClassifyEntry(const std::string& repo_root, std::string_view entry) {
  RuleEntry out;
  // Entries are always taken below the root ("/x.md" is <root>/x.md), and the joined path is
  // cleaned, so ".." could still climb out of the repository: such an entry is never read.
  std::string& abs = out.abs;
  if (IsPlainAbsolute(repo_root) && IsPlainRelative(entry)) {
    // The common case, with the answer of the general one below: joined as it is, and the
    // entry itself is the relative path.
    abs = JoinToRoot(repo_root, entry);
    out.rel = path::ToSlash(entry);
  } else {
    abs = path::Join(repo_root, entry);
    auto rel = path::Rel(repo_root, abs);
    if (!rel || path::EscapesUp(*rel)) {
      out.kind = EntryKind::kOutside;
      abs.clear();
      return out;
    }
    out.rel = path::ToSlash(*rel);
  }
  // One status query serves both questions below: does it exist, and is it a directory.
  struct stat st {};
  const bool found = ::stat(abs.c_str(), &st) == 0;
  if (!found && errno == ENOENT) {
    std::optional<glob::Glob> compiled;
    if (out.rel.find_first_of(kGlobChars) != std::string::npos) {
      compiled = glob::Glob::Compile(out.rel);
    }
    if (!compiled) return out;  // kMissing
    out.kind = EntryKind::kPattern;
    out.walk = PatternWalk(repo_root, out.rel, std::move(*compiled));
    return out;
  }
  // The root itself is read like a listed file and fails as a directory: a whole-repository
  // walk is spelt "**/*.md", never by accident as "." or "".
  if (out.rel == "." || !found || !S_ISDIR(st.st_mode)) {
    out.kind = EntryKind::kFile;
  } else if (fs::LstatKind(abs) != fs::Kind::kDir) {
    out.kind = EntryKind::kLinkedDir;
  } else {
    out.kind = EntryKind::kDirectory;
    out.walk = DirectoryWalk(repo_root, out.rel);
  }
  return out;
}

Result<std::vector<std::string>> ExpandEntry(const std::string& repo_root, const RuleEntry& entry) {
  std::vector<std::string> files;
  if (entry.kind != EntryKind::kDirectory && entry.kind != EntryKind::kPattern) return files;
  // A pattern whose leading directories do not exist simply matches nothing.
  if (fs::LstatKind(entry.walk.path) == fs::Kind::kMissing) return files;
  auto walked = WalkSkillFiles(entry.walk.path, entry.walk.enter, [&](const std::string& file) {
    if (!entry.walk.take || entry.walk.take(file)) files.push_back(RelTo(repo_root, file));
  });
  if (!walked) return Forward(walked);
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace quindle::scanner
