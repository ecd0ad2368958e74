/*
 * Turns an address or a lock entry into candidates, each pairing a skill's files with the lock
 * entry that describes them. FetchFolders serves new addresses and Refetch repeats a fetch from
 * the lock; both use FromGit and FromIndex, so a source is read the same way each time. LockFiles
 * must see the files in their final form, after any rebuilding of the frontmatter, or the lock
 * would describe text that is not what gets stored. Candidates are returned to the caller, and the
 * vendored copy is only read here.
 */
#include "intake/vendored.hpp"

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "frontmatter/frontmatter.hpp"
#include "intake/fetch.hpp"
#include "intake/git.hpp"
#include "intake/skill_file.hpp"
#include "intake/skills_index.hpp"

namespace quindle::intake {

namespace {

Result<Candidate> FromGit(const GitAddress& a) {
  // The last segment of the path names the skill, or that of the repository when its root is
  // taken: ".../pdf-tools.git" gives "pdf-tools". The name is checked before fetching, so a bad
  // one costs no download.
  std::string name = a.path.empty() ? path::Base(a.repository) : path::Base(a.path);
  if (name.ends_with(".git")) name.resize(name.size() - 4);
  if (auto c = CheckFolderName(name); !c) return Forward(c);
  auto fetched = FetchGitFolder(a);
  if (!fetched) return Wrapped(fetched, "fetching " + a.repository);
  bool has_skill = false;
  // Paths are compared whole, so a skill file in a subfolder does not make this a skill folder.
  for (const FolderFile& f : fetched->files) has_skill = has_skill || f.path == kSkillFile;
  if (!has_skill) {
    return Fail("folder " + text::Quote(a.path.empty() ? "/" : a.path) + " of " + a.repository +
                " holds no " + std::string(kSkillFile) + "; it is not a skill folder");
  }
  Candidate c;
  c.entry.name = name;
  c.entry.folder = path::Join("quindle/vendor", a.source, name);
  // Records the ref as it was asked for, while the commit it led to goes into `resolved`. Refetch
  // reads these fields back, so it follows the ref and may arrive at a newer commit.
  c.entry.source = {"git", a.repository, a.path, a.ref, ""};
  c.entry.resolved = fetched->commit;
  // Has to run before the next line moves the files away.
  c.entry.files = LockFiles(fetched->files);
  c.files = std::move(fetched->files);
  return c;
}

Result<Candidate> FromIndexEntry(const std::string& index_url, const IndexEntry& e,
                                 std::string_view ua) {
  auto bytes = FetchURL(e.url, ua);
  if (!bytes) return Wrapped(bytes, "fetching " + e.url);
  auto folder = ArtifactFolder(e, *bytes);
  if (!folder) return Forward(folder);
  Candidate c;
  c.entry.name = e.name;
  c.entry.folder = path::Join("quindle/vendor", HostSource(index_url), e.name);
  // The source is the index, not the artifact. A refetch thus reads the index again and takes the
  // address and digest it gives by then.
  c.entry.source = {"index", index_url, "", "", e.name};
  c.entry.resolved = e.url;
  c.entry.files = LockFiles(*folder);
  c.files = std::move(*folder);
  return c;
}

Result<std::vector<Candidate>> FromIndex(const std::string& address, std::string_view ua) {
  std::string index_url, wanted;
  SplitIndexAddress(address, index_url, wanted);
  auto text = FetchURL(index_url, ua);
  if (!text) return Wrapped(text, "fetching " + index_url);
  auto index = ParseIndex(*text, index_url);
  if (!index) return Wrapped(index, "reading " + index_url);
  std::vector<Candidate> out;
  for (const IndexEntry& e : index->skills) {
    // Filters before fetching, so asking for one skill downloads no other artifact.
    if (!wanted.empty() && e.name != wanted) continue;
    auto c = FromIndexEntry(index_url, e, ua);
    // One failing skill fails the whole call, and those already fetched are dropped.
    if (!c) return Forward(c);
    out.push_back(std::move(*c));
  }
  // Also reached when the index holds nothing but skipped types. A successful result is never
  // empty, which Refetch relies on when it takes the first element.
  if (out.empty()) {
    return Fail(wanted.empty() ? index_url + " lists no skill this quindle can fetch"
                               : index_url + " lists no skill " + text::Quote(wanted));
  }
  return out;
}

// The topics of the vendored file, so a refetched file is rebuilt with the same ones.
std::vector<std::string> StoredTopics(const std::string& file) {
  auto content = fs::ReadRegularFile(file, kMaxFolderBytes);
  // A stored file that cannot be read just means no topics, so a deleted copy does not block a
  // refetch.
  if (!content) return {};
  return frontmatter::Parse(*content).parsed.fm.topics;
}

Result<Candidate> RefetchFile(const std::string& root, const LockEntry& entry,
                              std::string_view ua) {
  // Guards the call to front() below, which is undefined on an empty list.
  if (entry.files.empty()) return Fail("the lock lists no file for " + entry.name);
  const std::string name = entry.files.front().path;
  const std::vector<std::string> topics = StoredTopics(path::Join(root, entry.folder, name));
  // Both functions have the same signature, so the file name alone picks the form: quindle's keys
  // under metadata for a SKILL.md, at the top for other files.
  const auto normalize = name == kSkillFile ? NormalizeAgentSkillContent : NormalizeSkillContent;
  std::string content;
  if (entry.source.type == "url") {
    auto body = FetchURL(entry.source.location, ua);
    if (!body) return Wrapped(body, "fetching " + entry.source.location);
    content = normalize(*body, topics, entry.source.location);
  } else {
    auto body = fs::ReadRegularFile(path::Join(root, entry.source.location), kMaxFetchBytes);
    if (!body) return Wrapped(body, "reading file");
    // An empty source leaves any `source` the file already has, whereas the branch above sets it
    // to the address fetched.
    content = normalize(*body, topics, "");
  }
  Candidate c;
  c.entry = entry;
  c.files = {{name, std::move(content), false}};
  c.entry.files = LockFiles(c.files);
  return c;
}

}  // namespace

Result<std::optional<std::vector<Candidate>>> FetchFolders(const std::string& address,
                                                           std::string_view user_agent) {
  if (IsIndexAddress(address)) {
    auto all = FromIndex(address, user_agent);
    if (!all) return Forward(all);
    return std::move(*all);
  }
  auto git = ParseGitAddress(address);
  if (!git) return Forward(git);
  // The parse has three outcomes: an error for a malformed address, an empty optional for one that
  // is not Git, and an address to fetch.
  if (!*git) return std::nullopt;
  auto c = FromGit(**git);
  if (!c) return Forward(c);
  return std::vector<Candidate>{std::move(*c)};
}

Result<Candidate> Refetch(const std::string& root, const LockEntry& entry,
                          std::string_view user_agent) {
  const LockSource& s = entry.source;
  // Only fills the variable; every branch below either assigns it or returns.
  Result<Candidate> c = Fail("");
  if (s.type == "git") {
    GitAddress a{s.location, s.path, s.ref, ""};
    c = FromGit(a);
  } else if (s.type == "index") {
    // Puts back the fragment that SplitIndexAddress takes off, so only this entry's skill is
    // fetched.
    auto all = FromIndex(s.location + "#" + s.skill, user_agent);
    if (!all) return Forward(all);
    c = std::move(all->front());
  } else if (!entry.whole_folder) {
    return RefetchFile(root, entry, user_agent);
  } else {
    auto files = ReadFolder(path::Join(root, s.location));
    if (!files) return Wrapped(files, "reading " + s.location);
    // Topics come from the vendored copy, as the imported folder's own file may have none. This
    // must happen before LockFiles reads the files.
    RebuildSkillFile(*files, StoredTopics(path::Join(root, entry.folder, kSkillFile)));
    Candidate f;
    f.entry = entry;
    f.entry.files = LockFiles(*files);
    f.files = std::move(*files);
    c = std::move(f);
  }
  if (!c) return Forward(c);
  // Where it lives and what it is called stay as the lock says.
  c->entry.name = entry.name;
  c->entry.folder = entry.folder;
  c->entry.whole_folder = entry.whole_folder;
  // Candidates from Git or an index start with this empty, so without the copy a refetch would
  // lose what the lock recorded.
  c->entry.reviewed = entry.reviewed;
  return c;
}

void RebuildSkillFile(Folder& files, const std::vector<std::string>& topics) {
  for (FolderFile& f : files) {
    // The empty source keeps one the file already names. A folder without a skill file passes
    // through unchanged.
    if (f.path == kSkillFile) f.content = NormalizeAgentSkillContent(f.content, topics, "");
  }
}

Folder ReadVendored(const std::string& root, const LockEntry& entry) {
  Folder out;
  for (const LockedFile& f : entry.files) {
    const std::string p = path::Join(root, entry.folder, f.path);
    auto content = fs::ReadRegularFile(p, kMaxFolderBytes);
    // The result can be shorter than the lock's list, so match the two by path, not by position.
    if (!content) continue;
    out.push_back({f.path, std::move(*content), false});
  }
  return out;
}

}  // namespace quindle::intake
