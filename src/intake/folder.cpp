/*
 * Checks, reads and writes a skill's folder, which is held in memory as a list of files sorted by
 * path. ReadFolder turns a directory into that list and ends with Normalize, which puts each path
 * through CheckRelPath; WriteFolderAtomic goes the other way through a stage directory. Writing
 * does not repeat those checks, so a folder built by other means has to go through Normalize
 * first. WithLocalTests reads the directory as it stands, so it must run before that directory is
 * replaced.
 */
#include "intake/folder.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"

namespace quindle::intake {

namespace stdfs = std::filesystem;

Result<void> CheckRelPath(std::string_view p) {
  if (p.empty()) return Fail("empty file path");
  if (p.front() == '/') return Fail("absolute file path " + text::Quote(p));
  for (char c : p) {
    // Without the cast, a byte of a UTF-8 name such as 0xC3 would be negative where char is
    // signed, and so count as a control character.
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return Fail("file path " + text::Quote(p) + " holds a backslash or control character");
    }
  }
  // The split also catches slashes at the wrong place: "a/" gives "a" and "", "a//b" gives an
  // empty middle segment.
  for (const std::string& segment : text::Split(p, '/')) {
    if (segment.empty() || segment == "." || segment == "..") {
      return Fail("file path " + text::Quote(p) + " leaves its folder or has an empty segment");
    }
  }
  return {};
}

Result<void> CheckFolderName(std::string_view name) {
  // The slash is tested here because CheckRelPath accepts "a/b", which is two folders and not a
  // name.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return Fail("cannot name a skill folder " + text::Quote(name));
  }
  return CheckRelPath(name);
}

Result<void> Normalize(Folder& folder) {
  // Sorting comes first because the test for duplicates below compares each path only with the one
  // before it.
  std::sort(folder.begin(), folder.end(),
            [](const FolderFile& a, const FolderFile& b) { return a.path < b.path; });
  if (folder.size() > kMaxFolderFiles) {
    return Fail("the skill has " + std::to_string(folder.size()) + " files, more than " +
                std::to_string(kMaxFolderFiles));
  }
  size_t total = 0;
  for (size_t i = 0; i < folder.size(); ++i) {
    if (auto c = CheckRelPath(folder[i].path); !c) return c;
    total += folder[i].content.size();
    if (i == 0) continue;
    const std::string& prev = folder[i - 1].path;
    if (prev == folder[i].path) return Fail("file " + text::Quote(prev) + " given twice");
  }
  // Neighbours are not enough to find a file that is also a folder: "a", "a.md", "a/b" sort in
  // this order, since "." comes before "/". So each leading part of a path is looked up: for
  // "x/y/z" first "x", then "x/y". The set holds views into the folder's strings, which must not
  // change while it is in use.
  std::set<std::string_view> paths;
  for (const FolderFile& f : folder) paths.insert(f.path);
  for (const FolderFile& f : folder) {
    for (size_t slash = f.path.find('/'); slash != std::string::npos;
         slash = f.path.find('/', slash + 1)) {
      const std::string_view dir = std::string_view(f.path).substr(0, slash);
      if (paths.contains(dir)) return Fail("file " + text::Quote(dir) + " is also a folder");
    }
  }
  if (total > kMaxFolderBytes) {
    return Fail("the skill's files hold more than " + std::to_string(kMaxFolderBytes) + " bytes");
  }
  return {};
}

Result<Folder> ReadFolder(const std::string& dir) {
  Folder folder;
  std::error_code ec;
  stdfs::recursive_directory_iterator it(dir, ec), end;
  if (ec) return std::unexpected(fs::SysError("read", dir, ec.value()));
  size_t total = 0;
  for (; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(fs::SysError("read", dir, ec.value()));
    const stdfs::path& p = it->path();
    // Skipped at any depth, and also when .git is a plain file, as in a Git worktree.
    if (p.filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    // The entry's own status, not its target's: a link to a directory is then refused below and
    // not taken for a directory. Directories add nothing themselves, so an empty one leaves no
    // trace in the result.
    const stdfs::file_status st = it->symlink_status(ec);
    if (ec) return std::unexpected(fs::SysError("stat", p.string(), ec.value()));
    if (stdfs::is_directory(st)) continue;
    auto rel = path::Rel(dir, p.string());
    if (!rel) return Fail("cannot name " + p.string() + " inside " + dir);
    if (!stdfs::is_regular_file(st)) {
      return Fail(*rel + " is a link or special file; a skill folder may hold regular files only");
    }
    if (folder.size() >= kMaxFolderFiles) {
      return Fail(dir + " holds more than " + std::to_string(kMaxFolderFiles) + " files");
    }
    // The second argument is what remains of the folder's byte budget: after 60 MiB of files the
    // next one gets 4 MiB.
    auto content = fs::ReadRegularFile(p.string(), kMaxFolderBytes - total);
    if (!content) return Forward(content);
    total += content->size();
    const bool exec = (st.permissions() & stdfs::perms::owner_exec) != stdfs::perms::none;
    folder.push_back({path::ToSlash(*rel), std::move(*content), exec});
  }
  if (auto n = Normalize(folder); !n) return Forward(n);
  return folder;
}

bool IsBinary(std::string_view content) {
  // NUL is valid UTF-8, so the decoding loop would let it pass; it needs a search of its own.
  if (content.find('\0') != std::string_view::npos) return true;
  size_t i = 0;
  while (i < content.size()) {
    bool valid = true;
    // The loop has no step of its own and relies on DecodeRune to move i forward.
    text::DecodeRune(content, i, &valid);
    if (!valid) return true;
  }
  return false;
}

namespace {

// Expects a fresh stage: O_EXCL makes the open fail if the path exists, so an entry can't
// overwrite another or write through a link.
Result<void> WriteOne(const std::string& base, const FolderFile& file) {
  const std::string full = path::Join(base, file.path);
  if (auto m = fs::MkdirAll(path::Dir(full)); !m) return m;
  const unsigned mode = file.executable ? 0755 : 0644;
  fs::Fd fd(::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.get() < 0) return std::unexpected(fs::SysError("open", full, errno));
  if (auto w = fs::WriteAll(fd.get(), file.content, full); !w) return w;
  // The mode as the source had it, whatever the umask.
  if (::fchmod(fd.get(), mode) != 0) return std::unexpected(fs::SysError("chmod", full, errno));
  // The data is flushed here so that it is on disk before the caller renames the stage into place.
  if (::fsync(fd.get()) != 0) return std::unexpected(fs::SysError("sync", full, errno));
  return {};
}

Result<std::string> MakeTempDir(const std::string& parent, std::string_view prefix) {
  std::string tmpl = path::Join(parent, std::string(prefix) + "XXXXXX");
  // mkdtemp writes the chosen name over the X's in tmpl, so the string returned is the real path.
  if (::mkdtemp(tmpl.data()) == nullptr) {
    return std::unexpected(fs::SysError("mkdir", tmpl, errno));
  }
  return tmpl;
}

}  // namespace

// On a path both sides have, the copy in `files` wins. If `dir` is missing or ReadFolder refuses
// it, `files` comes back unchanged.
Folder WithLocalTests(const std::string& dir, Folder files) {
  if (!fs::IsDir(dir)) return files;
  auto held = ReadFolder(dir);
  if (!held) return files;
  for (FolderFile& f : *held) {
    if (!f.path.ends_with(".test.md")) continue;
    bool present = false;
    for (const FolderFile& n : files) present = present || n.path == f.path;
    if (!present) files.push_back(std::move(f));
  }
  // The paths were valid in both folders; only the order needs restoring.
  std::sort(files.begin(), files.end(),
            [](const FolderFile& a, const FolderFile& b) { return a.path < b.path; });
  return files;
}

Result<void> RemoveTree(const std::string& dir) {
  std::error_code ec;
  stdfs::remove_all(dir, ec);
  if (ec) return std::unexpected(fs::SysError("remove", dir, ec.value()));
  return {};
}

Result<void> WriteFolderAtomic(const std::string& dest, const Folder& folder) {
  const std::string parent = path::Dir(dest);
  if (auto m = fs::MkdirAll(parent); !m) return m;
  // The stage sits beside `dest` because a rename works only within one file system.
  auto stage = MakeTempDir(parent, ".quindle-stage-");
  if (!stage) return Forward(stage);
  // The steps run in a lambda so that each early return still reaches the removal of the stage
  // below.
  auto written = [&]() -> Result<void> {
    // mkdtemp makes the directory 0700; the skill folder is an ordinary one.
    if (::chmod(stage->c_str(), 0755) != 0) {
      return std::unexpected(fs::SysError("chmod", *stage, errno));
    }
    for (const FolderFile& file : folder) {
      if (auto w = WriteOne(*stage, file); !w) return w;
    }
    // An exchange needs both names to exist, so a first write uses a plain rename. The stage's
    // name is then gone, and removing it later finds nothing to do.
    if (fs::LstatKind(dest) == fs::Kind::kMissing) {
      if (::rename(stage->c_str(), dest.c_str()) != 0) {
        return std::unexpected(fs::SysError("rename", dest, errno));
      }
      return {};
    }
    // One step that swaps the old folder for the new, so a reader never sees neither.
    if (::renameat2(AT_FDCWD, stage->c_str(), AT_FDCWD, dest.c_str(), RENAME_EXCHANGE) != 0) {
      return std::unexpected(fs::SysError("rename", dest, errno));
    }
    return {};
  }();
  // The stage now holds either the half-written new folder or the replaced old one.
  RemoveTree(*stage);
  // The result is that of the writing alone: a stage that can't be removed does not turn a
  // finished write into a failure.
  return written;
}

}  // namespace quindle::intake
