/*
 * Turns the record of vendored skills into JSON text and back, and compares it with the files on
 * disk. ParseLock checks each level on the way in, and the first failure refuses the whole lock.
 * Entries are sorted by folder, then name, when a lock is parsed, changed by PutEntry or
 * formatted, so the order of insertion does not show in the text. LockFiles computes the digests
 * that CheckDrift later recomputes from disk, and DriftReport runs that check over every entry.
 */
#include "intake/lock.hpp"

#include <openssl/sha.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "base/fs.hpp"
#include "base/json.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "intake/address.hpp"
#include "intake/skill_file.hpp"

namespace quindle::intake {

namespace {

// ParseLock accepts this number alone, so raising it makes locks already written unreadable unless
// ParseLock learns to take both.
constexpr int64_t kLockVersion = 1;
constexpr std::string_view kHex = "0123456789abcdef";

// Writes just the keys that the type uses. The one location field goes out as "repository", "url"
// or "path" depending on the type, so a change here needs the matching change in ParseSource.
json::Json SourceJson(const LockSource& s) {
  json::Json j = json::Json::object();
  j["type"] = s.type;
  if (s.type == "git") {
    j["repository"] = s.location;
    j["path"] = s.path;
    j["ref"] = s.ref;
  } else if (s.type == "index") {
    j["url"] = s.location;
    j["skill"] = s.skill;
  } else if (s.type == "url") {
    j["url"] = s.location;
  } else {
    j["path"] = s.location;
  }
  return j;
}

json::Json EntryJson(const LockEntry& e) {
  json::Json j = json::Json::object();
  j["name"] = e.name;
  j["folder"] = e.folder;
  j["kind"] = e.whole_folder ? "folder" : "file";
  j["source"] = SourceJson(e.source);
  j["resolved"] = e.resolved;
  // A skipped review is stored as null, which StringField turns back into an empty string.
  j["reviewed"] = e.reviewed.empty() ? json::Json(nullptr) : json::Json(e.reviewed);
  json::Json files = json::Json::array();
  for (const LockedFile& f : e.files) {
    json::Json jf = json::Json::object();
    jf["path"] = f.path;
    jf["size"] = f.size;
    jf["digest"] = f.digest;
    files.push_back(std::move(jf));
  }
  j["files"] = std::move(files);
  return j;
}

bool EntryLess(const LockEntry& a, const LockEntry& b) {
  if (a.folder != b.folder) return a.folder < b.folder;
  return a.name < b.name;
}

// A null value counts as absent: it fails when the key is required and otherwise gives an empty
// string. A value of another type fails even for an optional key. Should a key occur twice, the
// last one is taken, as in Member.
Result<std::string> StringField(const json::Node& obj, std::string_view key, bool required) {
  std::string out;
  const json::Node* n = nullptr;
  for (const auto& [k, v] : obj.members) {
    if (k == key) n = &v;
  }
  if (n == nullptr || n->IsNull()) {
    if (required) return Fail("missing " + text::Quote(key));
    return out;
  }
  if (!n->IsString()) return Fail(text::Quote(key) + " is not a string");
  return n->text;
}

const json::Node* Member(const json::Node& obj, std::string_view key) {
  const json::Node* n = nullptr;
  for (const auto& [k, v] : obj.members) {
    if (k == key) n = &v;
  }
  return n;
}

Result<LockSource> ParseSource(const json::Node& n) {
  if (!n.IsObject()) return Fail("\"source\" is not an object");
  LockSource s;
  auto type = StringField(n, "type", true);
  if (!type) return Forward(type);
  s.type = *type;
  auto str = [&](std::string_view key, std::string& out) -> Result<void> {
    auto v = StringField(n, key, false);
    if (!v) return Forward(v);
    out = *v;
    return {};
  };
  Result<void> r;
  if (s.type == "git") {
    r = str("repository", s.location);
    // Each step runs only if the one before succeeded; otherwise a later success would overwrite
    // the error held in r.
    if (r) r = str("path", s.path);
    if (r) r = str("ref", s.ref);
  } else if (s.type == "index") {
    r = str("url", s.location);
    if (r) r = str("skill", s.skill);
  } else if (s.type == "url") {
    r = str("url", s.location);
  } else if (s.type == "file") {
    r = str("path", s.location);
  } else {
    return Fail("unknown source type " + text::Quote(s.type));
  }
  if (!r) return Forward(r);
  return s;
}

Result<LockEntry> ParseEntry(const json::Node& n) {
  if (!n.IsObject()) return Fail("a skill entry is not an object");
  LockEntry e;
  auto name = StringField(n, "name", true);
  if (!name) return Forward(name);
  e.name = *name;
  auto folder = StringField(n, "folder", true);
  if (!folder) return Forward(folder);
  e.folder = *folder;
  // Cleaning comes first so that inner dots count: "q/../../x" becomes "../x" and is refused.
  // CheckDrift joins this folder to the root, so one that climbs out would make it read elsewhere.
  if (path::IsAbs(e.folder) || path::EscapesUp(path::Clean(e.folder))) {
    return Fail("folder " + text::Quote(e.folder) + " lies outside the repository");
  }
  auto kind = StringField(n, "kind", false);
  if (!kind) return Forward(kind);
  e.whole_folder = *kind != "file";
  const json::Node* src = Member(n, "source");
  if (src == nullptr) return Fail("missing \"source\"");
  auto source = ParseSource(*src);
  if (!source) return Forward(source);
  e.source = *source;
  auto resolved = StringField(n, "resolved", false);
  auto reviewed = StringField(n, "reviewed", false);
  if (!resolved) return Forward(resolved);
  if (!reviewed) return Forward(reviewed);
  e.resolved = *resolved;
  e.reviewed = *reviewed;
  const json::Node* files = Member(n, "files");
  if (files == nullptr || !files->IsArray()) return Fail("\"files\" is not a list");
  for (const json::Node& f : files->items) {
    if (!f.IsObject()) return Fail("a file entry is not an object");
    LockedFile lf;
    auto p = StringField(f, "path", true);
    if (!p) return Forward(p);
    if (auto c = CheckRelPath(*p); !c) return Forward(c);
    lf.path = *p;
    auto digest = StringField(f, "digest", true);
    if (!digest) return Forward(digest);
    lf.digest = *digest;
    int64_t size = 0;
    if (const json::Node* sz = Member(f, "size"); sz != nullptr) {
      if (auto s = json::ReadInt(*sz, "size", size); !s) return Forward(s);
    }
    // An absent size stays 0. A negative one is raised to 0 before the cast, since -1 would become
    // 18446744073709551615 as uint64_t.
    lf.size = static_cast<uint64_t>(std::max<int64_t>(size, 0));
    e.files.push_back(std::move(lf));
  }
  return e;
}

}  // namespace

// SHA256_Init and its companions rather than the one-shot SHA256(): OpenSSL 3 deprecates them
// but still provides them, while SHA256() goes through EVP, whose provider machinery would put
// megabytes of unused algorithms into the statically linked binary.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string Sha256Digest(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, data.data(), data.size());
  SHA256_Final(md, &ctx);
  std::string out = "sha256:";
  // Each byte gives two digits, high half first: 0x2d splits into 2 and 13, written "2d". The
  // bytes must be unsigned, or c >> 4 could be a negative index into kHex.
  for (unsigned char c : md) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}
#pragma GCC diagnostic pop

std::string FormatLock(const Lock& lock) {
  std::vector<LockEntry> sorted = lock.skills;
  std::sort(sorted.begin(), sorted.end(), EntryLess);
  json::Json doc = json::Json::object();
  doc["version"] = kLockVersion;
  json::Json skills = json::Json::array();
  for (const LockEntry& e : sorted) skills.push_back(EntryJson(e));
  doc["skills"] = std::move(skills);
  return json::Dump(doc) + "\n";
}

Result<Lock> ParseLock(std::string_view text) {
  auto doc = json::Parse(text);
  if (!doc) return Forward(doc);
  if (!doc->IsObject()) return Fail("not a JSON object");
  int64_t version = 0;
  const json::Node* v_node = Member(*doc, "version");
  if (v_node == nullptr) return Fail("missing \"version\"");
  if (auto v = json::ReadInt(*v_node, "version", version); !v) return Forward(v);
  // Checked before the skills are looked at, so a lock of another version is reported as such and
  // not as a malformed entry.
  if (version != kLockVersion) {
    return Fail("version " + std::to_string(version) + " is not known to this quindle");
  }
  Lock lock;
  const json::Node* skills = Member(*doc, "skills");
  if (skills == nullptr || !skills->IsArray()) return Fail("\"skills\" is not a list");
  for (const json::Node& n : skills->items) {
    auto e = ParseEntry(n);
    if (!e) return Forward(e);
    lock.skills.push_back(std::move(*e));
  }
  // The file may list its entries in another order; the indexes FindEntries returns refer to this
  // sorted one.
  std::sort(lock.skills.begin(), lock.skills.end(), EntryLess);
  return lock;
}

Result<Lock> ReadLock(const std::string& root) {
  const std::string p = path::Join(root, kLockFile);
  auto text = fs::ReadRegularFile(p, kMaxFolderBytes);
  if (!text) {
    // Only a file that does not exist reads as an empty lock. Other failures must stay errors: if
    // they were taken as empty, a following WriteLock would replace the existing entries.
    if (fs::IsNotExist(text.error())) return Lock{};
    return Wrapped(text, "reading " + std::string(kLockFile));
  }
  auto lock = ParseLock(*text);
  if (!lock) return Wrapped(lock, "reading " + std::string(kLockFile));
  return lock;
}

Result<void> WriteLock(const std::string& root, const Lock& lock) {
  auto w = fs::WriteFileAtomic(path::Join(root, kLockFile), FormatLock(lock));
  if (!w) return Wrapped(w, "writing " + std::string(kLockFile));
  return {};
}

std::vector<LockedFile> LockFiles(const Folder& folder) {
  std::vector<LockedFile> out;
  for (const FolderFile& f : folder) {
    out.push_back({f.path, f.content.size(), Sha256Digest(f.content)});
  }
  return out;
}

// A folder holds either one whole-folder skill or any number of single-file skills. So a
// whole-folder entry drops each earlier entry of its folder, a single-file entry drops a
// whole-folder one there, and two single-file entries clash only on equal names: adding alpha to
// quindle/vendor/local leaves zeta in place.
void PutEntry(Lock& lock, LockEntry entry) {
  std::erase_if(lock.skills, [&](const LockEntry& e) {
    return e.folder == entry.folder &&
           (e.whole_folder || entry.whole_folder || e.name == entry.name);
  });
  lock.skills.push_back(std::move(entry));
  std::sort(lock.skills.begin(), lock.skills.end(), EntryLess);
}

// Names are compared with the argument as given, paths with its cleaned form, so a trailing slash
// on a folder does not matter. Several entries can match, for example equal names in two folders.
// The indexes hold until the lock's skills change.
std::vector<size_t> FindEntries(const Lock& lock, std::string_view what) {
  std::string want = path::Clean(path::ToSlash(what));
  std::vector<size_t> out;
  for (size_t i = 0; i < lock.skills.size(); ++i) {
    const LockEntry& e = lock.skills[i];
    bool hit = e.name == what;
    // A folder shared by single-file skills names none of them; they match by file path below.
    if (e.whole_folder) hit = hit || e.folder == want;
    for (const LockedFile& f : e.files) {
      if (!e.whole_folder) hit = hit || path::Join(e.folder, f.path) == want;
    }
    if (hit) out.push_back(i);
  }
  return out;
}

std::string NowUtc() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

namespace {

// The files of `folder` that some entry lists, and the test files beside listed skills.
std::set<std::string> Accounted(const Lock& lock, const std::string& folder) {
  std::set<std::string> names;
  for (const LockEntry& e : lock.skills) {
    if (e.folder != folder) continue;
    for (const LockedFile& f : e.files) {
      names.insert(f.path);
      // A listed SKILL.md also accounts for SKILL.test.md, whether or not that file exists. A
      // listed file that is itself a test adds just its own name.
      if (f.path.ends_with(".md") && !f.path.ends_with(".test.md")) {
        const std::string dir = path::Dir(f.path);
        const std::string test = TestFileName(path::Base(f.path));
        names.insert(dir == "." || dir.empty() ? test : path::Join(dir, test));
      }
    }
  }
  return names;
}

}  // namespace

Drift CheckDrift(const std::string& root, const Lock& lock, const LockEntry& entry) {
  Drift d;
  const std::string dir = path::Join(root, entry.folder);
  if (!fs::IsDir(dir)) {
    d.folder_gone = true;
    return d;
  }
  for (const LockedFile& f : entry.files) {
    auto content = fs::ReadRegularFile(path::Join(dir, f.path), kMaxFolderBytes);
    // Any failure to read counts as missing, not just an absent file.
    if (!content) {
      d.missing.push_back(f.path);
    } else if (Sha256Digest(*content) != f.digest) {
      d.changed.push_back(f.path);
    }
  }
  // A single-file skill shares its folder with others, so the folder's other files are no finding
  // against it.
  if (!entry.whole_folder) return d;
  const std::set<std::string> known = Accounted(lock, entry.folder);
  auto held = ReadFolder(dir);
  if (!held) {
    d.unlisted.push_back("(" + held.error().message + ")");
    return d;
  }
  for (const FolderFile& f : *held) {
    if (!known.contains(f.path)) d.unlisted.push_back(f.path);
  }
  return d;
}

// A lock that cannot be read becomes the one line of the report. A lock that does not exist gives
// no lines, since ReadLock returns it empty.
std::vector<std::string> DriftReport(const std::string& root) {
  auto lock = ReadLock(root);
  if (!lock) return {lock.error().message};
  std::vector<std::string> out;
  for (const LockEntry& e : lock->skills) {
    const Drift d = CheckDrift(root, *lock, e);
    if (d.folder_gone) {
      out.push_back("vendored skill " + e.name + ": folder " + e.folder +
                    " is gone — run 'quindle remove " + e.name + "' or fetch it again");
      continue;
    }
    for (const std::string& f : d.changed) {
      out.push_back("vendored file " + path::Join(e.folder, f) + " differs from " +
                    std::string(kLockFile));
    }
    for (const std::string& f : d.missing) {
      out.push_back("vendored file " + path::Join(e.folder, f) + " is missing");
    }
    for (const std::string& f : d.unlisted) {
      out.push_back("file " + path::Join(e.folder, f) + " is not listed in " +
                    std::string(kLockFile));
    }
  }
  return out;
}

}  // namespace quindle::intake
