/*
 * Unpacks a tar or zip archive, gzipped or not, from memory into a list of files. UnpackArchive
 * walks the entries in order, checks each path and type before reading its data, and has ReadData
 * stop once the shared byte limit is passed. The first bad entry fails the whole archive, so a
 * caller gets a complete folder or an error.
 */
#include "intake/archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "base/text.hpp"

namespace quindle::intake {

namespace {

struct ArchiveFree {
  void operator()(struct archive* a) const { archive_read_free(a); }
};

std::string ArchiveError(struct archive* a) {
  const char* msg = archive_error_string(a);
  return msg != nullptr ? msg : "unreadable archive";
}

// Counts the bytes that really come out, not a size the archive declares. `data` never grows past
// `room`, so the subtraction below cannot wrap around.
Result<std::string> ReadData(struct archive* a, size_t room, const std::string& name) {
  std::string data;
  char buf[64 * 1024];
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buf, sizeof buf);
    if (n < 0) return Fail(name + ": " + ArchiveError(a));
    if (n == 0) return data;
    if (static_cast<size_t>(n) > room - data.size()) {
      return Fail("unpacks to more than " + std::to_string(kMaxFolderBytes) + " bytes");
    }
    data.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

Result<Folder> UnpackArchive(std::string_view bytes) {
  std::unique_ptr<struct archive, ArchiveFree> a(archive_read_new());
  if (!a) return Fail("out of memory");
  archive_read_support_format_tar(a.get());
  archive_read_support_format_zip(a.get());
  archive_read_support_filter_gzip(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return Fail(ArchiveError(a.get()));
  }
  Folder folder;
  size_t total = 0;
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // A warning still leaves a usable entry, so reading goes on.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return Fail(ArchiveError(a.get()));
    const char* raw = archive_entry_pathname(entry);
    std::string_view name = raw != nullptr ? raw : "";
    while (name.starts_with("./")) name.remove_prefix(2);
    std::string path(name);
    const mode_t type = archive_entry_filetype(entry);
    // Directories get their path checked but are not recorded and do not count as files. The
    // archive's own root, "./", is empty by now and is skipped, as CheckRelPath is meant for named
    // entries.
    if (type == AE_IFDIR) {
      while (path.ends_with("/")) path.pop_back();
      if (path.empty()) continue;
      if (auto c = CheckRelPath(path); !c) return Forward(c);
      continue;
    }
    if (auto c = CheckRelPath(path); !c) return Forward(c);
    // A hard link may be reported with the type of a regular file, so the type alone would not
    // reveal it.
    if (type == AE_IFLNK || archive_entry_hardlink(entry) != nullptr) {
      return Fail("entry " + text::Quote(path) + " is a link; skill archives may hold files only");
    }
    if (type != AE_IFREG) {
      return Fail("entry " + text::Quote(path) + " is not a regular file");
    }
    if (folder.size() >= kMaxFolderFiles) {
      return Fail("holds more than " + std::to_string(kMaxFolderFiles) + " files");
    }
    // Passes on what earlier files left of the limit: after 10 bytes in total, this file may use
    // kMaxFolderBytes - 10.
    auto data = ReadData(a.get(), kMaxFolderBytes - total, path);
    if (!data) return Forward(data);
    total += data->size();
    // 0100 is the owner's execute bit; the other permission bits are dropped.
    const bool exec = (archive_entry_perm(entry) & 0100) != 0;
    folder.push_back({path, std::move(*data), exec});
  }
  if (auto n = Normalize(folder); !n) return Forward(n);
  bool has_skill = false;
  // Compares the full path, so a file of that name in a subdirectory does not count.
  for (const FolderFile& f : folder) has_skill = has_skill || f.path == kSkillFile;
  if (!has_skill) return Fail("no " + std::string(kSkillFile) + " at the archive's root");
  return folder;
}

}  // namespace quindle::intake
