#include "scanner/skill_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/platform.hpp"

namespace quindle::scanner {

namespace {

enum class Type { kUnknown, kDir, kFile, kLink, kOther };

struct Entry {
  std::string name;
  Type type = Type::kUnknown;
};

Type TypeOf(mode_t mode) {
  if (S_ISDIR(mode)) return Type::kDir;
  if (S_ISREG(mode)) return Type::kFile;
  if (S_ISLNK(mode)) return Type::kLink;
  return Type::kOther;
}

#ifdef _WIN32
// Windows has no descriptors for directories: a directory "descriptor" is here an index into a
// table of the directories' paths, and each call relative to it joins the name to that path. Links
// are rare there and stat already follows them.
constexpr int kNoFollowOpen = 0;
constexpr int kNoFollowStat = 0;
std::mutex dir_paths_mutex;
std::vector<std::string> dir_paths;  // guarded by dir_paths_mutex; "" marks a free slot

int OpenDir(const std::string& path, int /*flags*/) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  std::lock_guard<std::mutex> lock(dir_paths_mutex);
  for (size_t i = 0; i < dir_paths.size(); ++i) {
    if (dir_paths[i].empty()) {
      dir_paths[i] = path;
      return static_cast<int>(i);
    }
  }
  dir_paths.push_back(path);
  return static_cast<int>(dir_paths.size() - 1);
}

std::string DirPath(int fd) {
  std::lock_guard<std::mutex> lock(dir_paths_mutex);
  return fd >= 0 && static_cast<size_t>(fd) < dir_paths.size() ? dir_paths[fd] : std::string();
}

int OpenDirAt(int dir, const std::string& rel, int flags) {
  return OpenDir(path::Join(DirPath(dir), rel), flags);
}

int StatAt(int dir, const std::string& rel, struct stat* st, int /*flags*/) {
  return ::stat(path::Join(DirPath(dir), rel).c_str(), st);
}

void CloseDir(int fd) {
  std::lock_guard<std::mutex> lock(dir_paths_mutex);
  if (fd >= 0 && static_cast<size_t>(fd) < dir_paths.size()) dir_paths[fd].clear();
}
#else
constexpr int kNoFollowOpen = O_NOFOLLOW;
constexpr int kNoFollowStat = AT_SYMLINK_NOFOLLOW;

int OpenDir(const std::string& path, int flags) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
}

int OpenDirAt(int dir, const std::string& rel, int flags) {
  return ::openat(dir, rel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
}

int StatAt(int dir, const std::string& rel, struct stat* st, int flags) {
  return ::fstatat(dir, rel.c_str(), st, flags);
}

void CloseDir(int fd) {
  ::close(fd);
}
#endif

// An open directory, closed when it goes.
class DirFd {
 public:
  explicit DirFd(int fd) : fd_(fd) {}
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  ~DirFd() {
    if (fd_ >= 0) CloseDir(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

#ifndef _WIN32
Type TypeOf(unsigned char d_type) {
  switch (d_type) {
    case DT_DIR:
      return Type::kDir;
    case DT_REG:
      return Type::kFile;
    case DT_LNK:
      return Type::kLink;
    case DT_UNKNOWN:
      return Type::kUnknown;
    default:
      return Type::kOther;
  }
}
#endif

// Every entry of the open directory `fd` (which stays open), sorted by name; `buf` is scratch.
Result<std::vector<Entry>> ListFd(int fd, const std::string& path, std::vector<char>& buf) {
  std::vector<Entry> out;
#if defined(__linux__) && defined(__GLIBC__)
  // glibc offers the raw listing call, which fills a whole buffer of entries at a time.
  buf.resize(32768);
  for (;;) {
    const ssize_t n = ::getdents64(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fs::SysError("readdirent", path, errno));
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buf.data() + at);
      at += e->d_reclen;
      std::string_view name = e->d_name;
      if (name != "." && name != "..") out.push_back({std::string(name), TypeOf(e->d_type)});
    }
  }
#elif defined(_WIN32)
  DIR* d = ::opendir(DirPath(fd).c_str());
  if (d == nullptr) return std::unexpected(fs::SysError("open", path, errno));
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") out.push_back({std::string(name), Type::kUnknown});
    errno = 0;
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) return std::unexpected(fs::SysError("readdirent", path, err));
  (void)buf;
#else
  const int copy = ::dup(fd);
  DIR* d = copy < 0 ? nullptr : ::fdopendir(copy);
  if (d == nullptr) {
    if (copy >= 0) ::close(copy);
    return std::unexpected(fs::SysError("open", path, errno));
  }
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") out.push_back({std::string(name), TypeOf(e->d_type)});
    errno = 0;
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) return std::unexpected(fs::SysError("readdirent", path, err));
  (void)buf;
#endif
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

// The first bytes of a long path, for a warning.
std::string Abbreviated(std::string_view p) {
  constexpr size_t kShown = 80;
  if (p.size() <= kShown) return std::string(p);
  return std::string(p.substr(0, kShown)) + "…";
}

// Whether `dir` is `target` or a directory below it: a link from `dir` to `target` is a cycle.
bool WithinOrAbove(std::string_view target, std::string_view dir) {
  return dir.starts_with(target) && (dir.size() == target.size() || dir[target.size()] == '/');
}

// One walk. Directories are opened relative to an open ancestor (every kAnchorEvery levels
// keep theirs open, the others close it once listed), so each open resolves a few names
// however deep the tree, and the walk holds a bounded number of descriptors.
class Walker {
 public:
  // A walk of the repository (`repo` given) reports to `visit`, any other to `plain_visit`.
  Walker(const DirFilter& enter, const RepoWalk* repo,
         const std::function<void(const WalkedFile&)>& visit,
         const std::function<void(const std::string&)>& plain_visit)
      : enter_(enter), repo_(repo), visit_(visit), plain_visit_(plain_visit) {}

  Result<std::vector<Error>> Run(const std::string& root, const std::string& canonical) {
    const bool follow = repo_ != nullptr;
    DirFd fd(OpenDir(root, follow ? 0 : kNoFollowOpen));
    if (fd.get() < 0) {
      // A root that is not a directory (or, outside the repository's own walks, a link to
      // one) gives nothing.
      if (errno == ENOTDIR || errno == ELOOP) return std::vector<Error>{};
      return std::unexpected(fs::SysError("open", root, errno));
    }
    path_ = root;
    canon_ = canonical.empty() ? root : canonical;
    if (repo_ != nullptr) entered_.insert(RealPath(root));
    if (auto walked = Walk(fd.release(), 0); !walked) return std::unexpected(walked.error());
    if (too_long_ > 0) {
      warnings_.push_back(Error{"paths below " + Abbreviated(Shown(too_long_at_)) +
                                " exceed the system's limit of " + std::to_string(kMaxPath) +
                                " bytes: " + std::to_string(too_long_) +
                                " entries there are not walked"});
    }
    return std::move(warnings_);
  }

 private:
  static constexpr size_t kAnchorEvery = 8;
  static constexpr size_t kMaxPath = PATH_MAX - 1;

  struct Anchor {
    int fd;
    size_t rel_from;  // where, in path_, the names below the anchor begin
  };

  // Walks the directory open as `fd` (owned), whose paths are path_ and canon_.
  Result<void> Walk(int fd, size_t depth) {
    DirFd owned(fd);
    auto entries = ListFd(fd, path_, buf_);
    if (!entries) return Forward(entries);
    const bool anchor = depth % kAnchorEvery == 0;
    if (anchor) {
      anchors_.push_back({fd, path_.size() + (path_.ends_with('/') ? 0 : 1)});
    } else {
      CloseDir(owned.release());
    }
    auto walked = WalkEntries(*entries, depth);
    if (anchor) anchors_.pop_back();
    return walked;
  }

  Result<void> WalkEntries(std::vector<Entry>& entries, size_t depth) {
    if (VisitSkillFolder(entries)) return {};
    for (Entry& e : entries) {
      if (!Push(e.name)) continue;
      auto walked = WalkEntry(e, depth);
      Pop();
      if (!walked) return walked;
    }
    return {};
  }

  // A skill folder gives its skill file and that file's test, nothing else.
  bool VisitSkillFolder(std::vector<Entry>& entries) {
    for (std::string_view skill : {kSkillFileName, kLowerSkillFileName}) {
      auto it = Find(entries, skill);
      if (it == entries.end() || !IsFileLike(*it)) continue;
      const std::string_view test =
          skill == kSkillFileName ? kSkillTestFileName : kLowerSkillTestFileName;
      auto t = Find(entries, test);
      const bool has_test = t != entries.end() && IsFileLike(*t);
      for (bool is_test : {false, true}) {
        if (is_test && !has_test) break;
        if (!Push(is_test ? test : skill)) continue;
        VisitFile(/*loose=*/false);
        Pop();
      }
      return true;
    }
    return false;
  }

  Result<void> WalkEntry(Entry& e, size_t depth) {
    if (e.type == Type::kUnknown) e.type = LstatType(e.name);
    if (e.type == Type::kLink && repo_ != nullptr) return WalkLink(e, depth);
    if (e.type == Type::kDir) {
      if (enter_ && !enter_(path_)) return {};
      return Descend(depth, /*follow=*/false);
    }
    if (e.name.ends_with(".md") && e.type != Type::kDir) VisitFile(/*loose=*/true);
    return {};
  }

  // A link met by a repository walk: followed where its target stays inside the repository.
  Result<void> WalkLink(const Entry& e, size_t depth) {
    struct stat st {};
    if (StatAt(AnchorFd(), RelFromAnchor(), &st, 0) != 0) {
      if (e.name.ends_with(".md")) VisitFile(true);  // dangling: read as a vanished file
      return {};
    }
    const bool dir = S_ISDIR(st.st_mode);
    if (!dir && !e.name.ends_with(".md")) return {};
    if (dir && enter_ && !enter_(path_)) return {};
    const std::string real = RealPath(path_);
    if (real.empty() || !InsideReal(repo_->real_root, real)) {
      warnings_.push_back(Error{Shown(path_) + " is a link to " +
                                (real.empty() ? "nowhere" : real) +
                                ", outside the repository, and such links are not followed"});
      return {};
    }
    const std::string saved = canon_;
    canon_ = Respell(repo_->repo_root, repo_->real_root, real);
    Result<void> walked;
    if (!dir) {
      VisitFile(true);
    } else if (!WithinOrAbove(canon_, path::Dir(saved)) && entered_.insert(real).second) {
      walked = Descend(depth, /*follow=*/true);
    }
    canon_ = saved;
    return walked;
  }

  Result<void> Descend(size_t depth, bool follow) {
    const int fd = OpenDirAt(AnchorFd(), RelFromAnchor(), follow ? 0 : kNoFollowOpen);
    if (fd < 0) return std::unexpected(fs::SysError("open", path_, errno));
    return Walk(fd, depth + 1);
  }

  void VisitFile(bool loose) {
    if (repo_ == nullptr) {
      plain_visit_(path_);
      return;
    }
    visit_(WalkedFile{path_, canon_, loose});
  }

  bool IsFileLike(Entry& e) {
    if (e.type == Type::kUnknown) e.type = LstatType(e.name);
    if (e.type != Type::kLink) return e.type != Type::kDir;
    if (!Push(e.name)) return false;
    struct stat st {};
    const bool file = StatAt(AnchorFd(), RelFromAnchor(), &st, 0) == 0 && !S_ISDIR(st.st_mode);
    Pop();
    return file;
  }

  Type LstatType(const std::string& name) {
    if (!Push(name)) return Type::kOther;
    struct stat st {};
    const bool ok = StatAt(AnchorFd(), RelFromAnchor(), &st, kNoFollowStat) == 0;
    Pop();
    return ok ? TypeOf(st.st_mode) : Type::kOther;
  }

  static std::vector<Entry>::iterator Find(std::vector<Entry>& entries, std::string_view name) {
    auto it = std::lower_bound(entries.begin(), entries.end(), name,
                               [](const Entry& e, std::string_view n) { return e.name < n; });
    return it != entries.end() && it->name == name ? it : entries.end();
  }

  // Appends a name to both paths; false (and counted) when the path would be too long.
  bool Push(std::string_view name) {
    const size_t sep = path_.ends_with('/') ? 0 : 1;
    if (path_.size() + sep + name.size() > kMaxPath) {
      if (too_long_++ == 0) too_long_at_ = path_;
      return false;
    }
    sizes_.push_back({path_.size(), canon_.size()});
    if (sep) path_ += '/';
    path_ += name;
    if (!canon_.ends_with('/')) canon_ += '/';
    canon_ += name;
    return true;
  }
  void Pop() {
    path_.resize(sizes_.back().first);
    canon_.resize(sizes_.back().second);
    sizes_.pop_back();
  }

  // A path as a warning names it: below the repository when the walk is one of its own.
  std::string Shown(const std::string& p) const {
    if (repo_ == nullptr) return p;
    return path::Rel(repo_->repo_root, p).value_or(p);
  }

  int AnchorFd() const { return anchors_.back().fd; }
  std::string RelFromAnchor() const { return path_.substr(anchors_.back().rel_from); }

  const DirFilter& enter_;
  const RepoWalk* repo_;
  const std::function<void(const WalkedFile&)>& visit_;
  const std::function<void(const std::string&)>& plain_visit_;
  std::string path_, canon_;
  std::vector<std::pair<size_t, size_t>> sizes_;
  std::vector<Anchor> anchors_;
  std::vector<char> buf_;
  std::set<std::string> entered_;  // real paths of the linked directories walked
  std::vector<Error> warnings_;
  size_t too_long_ = 0;
  std::string too_long_at_;
};

}  // namespace

bool IsSkillFileName(std::string_view name) {
  return name == kSkillFileName || name == kLowerSkillFileName;
}

bool IsSkillFolderFile(std::string_view name) {
  return IsSkillFileName(name) || name == kSkillTestFileName || name == kLowerSkillTestFileName;
}

bool IsSkillFolder(const std::string& dir) {
  return fs::IsFile(path::Join(dir, kSkillFileName)) ||
         fs::IsFile(path::Join(dir, kLowerSkillFileName));
}

std::vector<std::string> SkillFoldersIn(const std::string& dir) {
  std::vector<std::string> folders;
  DirFd fd(OpenDir(dir, 0));
  if (fd.get() < 0) return folders;
  std::vector<char> buf;
  auto entries = ListFd(fd.get(), dir, buf);
  if (!entries) return folders;
  for (Entry& e : *entries) {
    struct stat st {};
    if (e.type == Type::kUnknown) {
      e.type =
          StatAt(fd.get(), e.name, &st, kNoFollowStat) == 0 ? TypeOf(st.st_mode) : Type::kOther;
    }
    if (e.type != Type::kDir) continue;  // links are not followed
    for (std::string_view skill : {kSkillFileName, kLowerSkillFileName}) {
      const std::string rel = e.name + "/" + std::string(skill);
      if (StatAt(fd.get(), rel, &st, 0) == 0 && !S_ISDIR(st.st_mode)) {
        folders.push_back(path::Join(dir, e.name));
        break;
      }
    }
  }
  return folders;
}

Result<void> WalkSkillFiles(const std::string& root, const DirFilter& enter,
                            const std::function<void(const std::string& path)>& visit) {
  const std::function<void(const WalkedFile&)> none;
  Walker walker(enter, nullptr, none, visit);
  auto walked = walker.Run(root, "");
  if (!walked) return std::unexpected(walked.error());
  return {};
}

Result<std::vector<Error>> WalkRepoSkillFiles(
    const RepoWalk& walk, const std::function<void(const WalkedFile& file)>& visit) {
  const std::function<void(const std::string&)> none;
  Walker walker(walk.enter, &walk, visit, none);
  return walker.Run(walk.root, walk.canonical);
}

std::string RealPath(const std::string& p) {
  return platform::RealPath(p).value_or("");
}

bool InsideReal(std::string_view real_root, std::string_view real) {
  if (real_root == "/") return true;
  return real.starts_with(real_root) &&
         (real.size() == real_root.size() || real[real_root.size()] == '/');
}

std::string Respell(const std::string& repo_root, std::string_view real_root,
                    std::string_view real) {
  std::string_view rest = real.substr(real_root == "/" ? 0 : real_root.size());
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) return repo_root;
  return repo_root + (repo_root.ends_with('/') ? "" : "/") + std::string(rest);
}

}  // namespace quindle::scanner
