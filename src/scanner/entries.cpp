#include "scanner/entries.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "base/fs.hpp"
#include "base/glob.hpp"
#include "base/path.hpp"
#include "base/platform.hpp"
#include "base/text.hpp"
#include "scanner/plan.hpp"

namespace quindle::scanner {

namespace {

constexpr std::string_view kGlobChars = "*?[{";

// The path of `p` below `root`, its bytes kept: a backslash is an ordinary character in a
// file name.
std::string RelTo(const std::string& root, const std::string& p) {
  return path::Rel(root, p).value_or(p);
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
// pass over by default ("node_modules", ".git") is entered when one of them matches its
// name, so "node_modules/x/**" reaches "node_modules" while "**" alone never walks into
// ".git".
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

// Checks where a directory or pattern entry's walk starts: inside the repository through links
// or not at all. False (with `out` turned into kLinkedDir) when a link leads outside.
bool PlaceWalk(const std::string& root, RuleEntry& out) {
  SkillDir& walk = out.walk;
  walk.repo_root = root;
  walk.real_root = RealPath(root);
  const std::string real = RealPath(walk.path);
  if (real.empty() || walk.real_root.empty()) return true;  // nothing there to walk
  if (!InsideReal(walk.real_root, real)) {
    out.kind = EntryKind::kLinkedDir;
    out.link_target = real;
    out.walk = {};
    return false;
  }
  walk.canonical = Respell(root, walk.real_root, real);
  return true;
}

// The glob's states after each directory of the walk on its way down ("dir/" read), so that a
// directory or file costs the glob its own name only, however deep it lies. Walks go depth
// first, so the parent of what is asked about is on the stack; a question out of that order
// (another walk, a filter asked only sometimes) is answered from the whole path.
class PatternCursor {
 public:
  PatternCursor(std::string root, glob::Glob g) : root_(std::move(root)), g_(std::move(g)) {}

  // Whether a walk enters the directory `dir`.
  bool Enter(const std::string& dir) {
    const size_t slash = dir.rfind('/');
    glob::Glob::States states = g_.Advance(ParentStates(dir, slash), dir.substr(slash + 1) + "/");
    if (!g_.CanGoOn(states)) return false;
    stack_.push_back({dir, std::move(states)});
    return true;
  }

  // Whether the file `file` is a match, or the test file of one.
  bool Take(const std::string& file) {
    const size_t slash = file.rfind('/');
    const glob::Glob::States& parent = ParentStates(file, slash);
    const std::string name = file.substr(slash + 1);
    if (g_.Matches(g_.Advance(parent, name))) return true;
    return IsTestPath(name) && g_.Matches(g_.Advance(parent, TestedPath(name)));
  }

  const glob::Glob& glob() const { return g_; }

 private:
  struct Level {
    std::string dir;
    glob::Glob::States after;  // after "<dir below the root>/"
  };

  // The states after the directory of `p` (which ends at `slash`) and its "/".
  const glob::Glob::States& ParentStates(const std::string& p, size_t slash) {
    const std::string_view parent = std::string_view(p).substr(0, slash);
    while (!stack_.empty() && stack_.back().dir != parent) stack_.pop_back();
    if (!stack_.empty()) return stack_.back().after;
    std::string parent_dir(parent);
    glob::Glob::States states = g_.Start();
    if (parent_dir != root_) states = g_.Advance(states, RelTo(root_, parent_dir) + "/");
    stack_.push_back({std::move(parent_dir), std::move(states)});
    return stack_.back().after;
  }

  std::string root_;
  glob::Glob g_;
  std::vector<Level> stack_;
};

SkillDir PatternWalk(const std::string& root, const std::string& pattern, glob::Glob compiled) {
  auto cursor = std::make_shared<PatternCursor>(root, std::move(compiled));
  auto naming = std::make_shared<const std::vector<glob::Glob>>(NamingElements(pattern));
  return SkillDir{
      .path = path::Join(root, FixedLeadingDirs(pattern)),
      .enter =
          [cursor, naming](const std::string& dir) {
            const std::string_view name = std::string_view(dir).substr(dir.rfind('/') + 1);
            if (SkippedByDefault(name) &&
                std::none_of(naming->begin(), naming->end(),
                             [&](const glob::Glob& e) { return e.Match(name); })) {
              return false;
            }
            return cursor->Enter(dir);
          },
      // A skill's test file comes with it, matched or not.
      .take = [cursor](const std::string& file) { return cursor->Take(file); },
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
  // ".quindle-…" are quindle's own temporaries, such as the stage of a skill folder being
  // written, which a killed run may leave behind.
  return name == "node_modules" || name == ".git" || name == ".hg" || name == ".svn" ||
         name == ".quindle" || name.starts_with(".quindle-");
}

namespace {

// The real path of the directory `dir` below the root (empty when it cannot be found): its
// parent's, and its own name unless it is a link, so each directory costs one status query.
std::string RealDir(const std::string& repo_root, const std::string& dir, DirLookups& dirs) {
  if (dirs.real_root.empty()) dirs.real_root = RealPath(repo_root);
  if (dir == repo_root) return dirs.real_root;
  if (auto it = dirs.real.find(dir); it != dirs.real.end()) return it->second;
  std::string real;
  const std::string parent = path::Dir(dir);
  struct stat st {};
  if (parent == dir || parent.size() < repo_root.size() || ::lstat(dir.c_str(), &st) != 0 ||
      S_ISLNK(st.st_mode)) {
    real = RealPath(dir);
  } else if (std::string up = RealDir(repo_root, parent, dirs); !up.empty()) {
    real = path::Join(up, path::Base(dir));
  }
  dirs.real.emplace(dir, real);
  return real;
}

}  // namespace

RuleEntry ClassifyEntry(const std::string& repo_root, std::string_view entry, DirLookups* dirs) {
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
  if (!found) {
    // Whatever made the lookup fail (no such file, a name too long for the system, a file
    // where a directory would be), an entry with glob characters that compiles is a pattern.
    const int err = errno;
    std::optional<glob::Glob> compiled;
    if (out.rel.find_first_of(kGlobChars) != std::string::npos) {
      compiled = glob::Glob::Compile(out.rel);
    }
    if (!compiled) {
      if (err != ENOENT) out.kind = EntryKind::kFile;  // read, to report its own error
      return out;                                      // else kMissing
    }
    out.kind = EntryKind::kPattern;
    out.walk = PatternWalk(repo_root, out.rel, std::move(*compiled));
    PlaceWalk(repo_root, out);
    return out;
  }
  // The root itself is read like a listed file and fails as a directory: a whole-repository
  // walk is spelt "**/*.md", never by accident as "." or "".
  if (out.rel == "." || !S_ISDIR(st.st_mode)) {
    out.kind = EntryKind::kFile;
    if (out.rel == ".") return out;  // read, to fail as a directory
    DirLookups own;
    DirLookups& lookups = dirs != nullptr ? *dirs : own;
    const std::string real = RealDir(repo_root, path::Dir(abs), lookups);
    const std::string& real_root = lookups.real_root;
    if (!real.empty() && !real_root.empty() && !InsideReal(real_root, real)) {
      out.kind = EntryKind::kLinkedDir;
      out.link_target = path::Join(real, path::Base(abs));
    }
    return out;
  }
  out.kind = EntryKind::kDirectory;
  out.walk = DirectoryWalk(repo_root, out.rel);
  PlaceWalk(repo_root, out);
  return out;
}

Result<ExpandedEntry> ExpandEntry(const std::string& repo_root, const RuleEntry& entry) {
  ExpandedEntry out;
  if (entry.kind != EntryKind::kDirectory && entry.kind != EntryKind::kPattern) return out;
  // A pattern whose leading directories do not exist simply matches nothing.
  if (entry.walk.real_root.empty() || fs::StatKind(entry.walk.path) != fs::Kind::kDir) return out;
  const RepoWalk walk{entry.walk.path, entry.walk.canonical, entry.walk.repo_root,
                      entry.walk.real_root, entry.walk.enter};
  std::vector<EntryFile>& files = out.files;
  auto walked = WalkRepoSkillFiles(walk, [&](const WalkedFile& file) {
    if (entry.walk.take && !entry.walk.take(file.path)) return;
    files.push_back({RelTo(repo_root, file.canonical), file.loose});
  });
  if (!walked) return Forward(walked);
  out.warnings = std::move(*walked);
  std::sort(files.begin(), files.end(),
            [](const EntryFile& a, const EntryFile& b) { return a.rel < b.rel; });
  // A file reached through links and directly is one file.
  files.erase(std::unique(files.begin(), files.end(),
                          [](const EntryFile& a, const EntryFile& b) { return a.rel == b.rel; }),
              files.end());
  return out;
}

}  // namespace quindle::scanner
