/*
 * Answers resource, skill and tool requests for one repository from its registry database and the
 * skills' files. Reload opens the database and rebuilds the catalogue when it has changed;
 * requests then find their entry in that catalogue and load its files through Files. Listing or
 * getting a skill records a digest of its entry, and reading a file compares against that digest,
 * so a client does not unknowingly mix two versions of a skill. A mismatch also makes the next
 * Reload report a change.
 */
#include "mcp/library.hpp"

#include <sys/stat.h>

#include "base/path.hpp"
#include "mcp/names.hpp"
#include "mcp/protocol.hpp"
#include "mcp/tool.hpp"
#include "registry/queries.hpp"
#include "registry/signature.hpp"
#include "registry/skill_heads.hpp"
#include "registry/unmapped.hpp"

namespace quindle::mcp {

namespace {

using json::Json;

constexpr std::string_view kDirectoryMime = "inode/directory";

// Packs three bytes into 24 bits and writes them as four 6-bit characters, with "=" for missing
// bytes. The single byte "A" (0x41) gives the values 16 and 16, so "QQ==".
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to an unsigned byte matters where char is signed: a byte of 0x80 or more would
    // otherwise be negative and set the higher bits as well.
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// A page's start from its cursor: the decimal offset given out as nextCursor.
Result<size_t> CursorOffset(const Json& params) {
  if (!params.is_object() || !params.contains("cursor") || params["cursor"].is_null()) return 0;
  const std::string cursor = StringMember(params, "cursor");
  // Twelve digits at most keep the number well inside what stoull can hold, so it cannot throw. An
  // offset past the end is accepted and gives an empty page without a nextCursor.
  if (cursor.empty() || cursor.size() > 12 ||
      cursor.find_first_not_of("0123456789") != std::string::npos) {
    return RpcFail(kInvalidParams, "invalid cursor");
  }
  return static_cast<size_t>(std::stoull(cursor));
}

Json SkillMeta(const registry::SkillHead& head) {
  Json meta = Json::object();
  meta["quindle/path"] = AsSent(head.path);
  meta["quindle/scopes"] = Json::array();
  for (const std::string& s : head.scopes) meta["quindle/scopes"].push_back(AsSent(s));
  if (!head.package_name.empty()) {
    meta["quindle/package"] = head.package_name + "@" + head.package_version;
  }
  return meta;
}

Json NoRegistryText(const std::string& root) {
  Json item = Json::object();
  item["type"] = "text";
  item["text"] = "This repository has no quindle registry yet (" +
                 path::Join(root, ".quindle/index.db") + "). Run 'quindle refresh' in " + root +
                 " to index its skills; the server starts serving them as soon as it exists.";
  Json result = Json::object();
  result["content"] = Json::array({std::move(item)});
  // Reported inside a normal tool result, not as a protocol error, so the caller receives the text
  // that says what to run.
  result["isError"] = true;
  return result;
}

// The first 64 bits of SHA-256 over an entry: enough to tell two versions of a skill apart.
uint64_t EntryDigest(const Json& entry) {
  const std::string hex = registry::Sha256Hex(json::Dump(entry, -1)).substr(0, 16);
  const uint64_t d = std::stoull(hex, nullptr, 16);
  // 0 in published_ means that no digest is recorded yet, so a real digest must never be 0.
  return d == 0 ? 1 : d;
}

std::string NotServed(const std::string& uri) {
  return "handler not found for resource URI '" + uri + "': resource not found";
}

}  // namespace

Library::Library(std::string repo_root) {
  SetRepoRoot(std::move(repo_root));
}

// Closes the old database and forgets which file it was, so the next Reload opens the one under
// the new root. The catalogue is left in place until then, and Reload compares the new listing
// with it.
void Library::SetRepoRoot(std::string repo_root) {
  repo_root_ = std::move(repo_root);
  db_path_ = path::Join(repo_root_, ".quindle/index.db");
  registry_.reset();
  dev_ = 0;
  ino_ = 0;
}

// Reading the flag clears it, so each move of the content is reported once.
bool Library::TakeContentMoved() {
  return std::exchange(content_moved_, false);
}

// Returns whether the listing clients see has changed, which includes a drift noted by
// CheckPublished since the last call. The wider question, whether skill text may have changed, is
// answered through content_moved_.
bool Library::Reload() {
  bool changed = std::exchange(drifted_, false);
  struct stat st {};
  if (::stat(db_path_.c_str(), &st) != 0) {
    if (registry_) {
      registry_.reset();
      content_moved_ = true;
    }
    if (!catalogue_.Entries().empty()) {
      catalogue_ = Catalogue();
      published_.clear();
      changed = true;
    }
    return changed;
  }
  // A different device or inode means that another file now stands at the same path. The open
  // handle would go on reading the old one, so the registry is opened again.
  if (!registry_ || st.st_dev != dev_ || st.st_ino != ino_) {
    // Never create the file here: only a refresh makes a registry.
    auto opened = registry::Registry::Open(db_path_);
    // After a failed open the old registry, catalogue and file identity all stay, so the next
    // Reload tries again.
    if (!opened) return changed;
    registry_.emplace(std::move(*opened));
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    // The remembered version belongs to the previous file and must not be taken for the new
    // file's.
    data_version_ = -1;
  }
  auto version = registry::DataVersion(*registry_);
  if (!version || *version == data_version_) return changed;
  // Read once and kept as an index: mapping the file would keep all of it resident.
  registry::UnmappedReads unmapped(*registry_);
  auto heads = registry::ListSkillHeads(*registry_);
  if (!heads) return changed;
  // Stored only once the listing has succeeded; had it been stored earlier, a failed read would
  // count as done and not be retried.
  data_version_ = *version;
  // Set before the catalogues are compared, because a new data version can mean new text under an
  // unchanged listing.
  content_moved_ = true;
  Catalogue next(std::move(*heads));
  if (next == catalogue_) return changed;
  catalogue_ = std::move(next);
  // published_ runs parallel to the catalogue's entries. Positions may now stand for other skills,
  // so the old digests are dropped with the old catalogue.
  published_.assign(catalogue_.Entries().size(), 0);
  return true;
}

Result<SkillFiles> Library::Files(const CatalogueEntry& entry) {
  if (!registry_) return RpcFail(kInvalidParams, "no registry");
  registry::Registry* registry = &*registry_;
  const std::string& path = entry.head.path;
  // The callback holds the registry's address and a reference to the entry's path, so both must
  // stay in place for as long as it may be called.
  auto files =
      SkillFiles::Load(repo_root_, RecordOf(entry.head), entry.name, entry.root,
                       [registry, &path] { return registry::GetSkillContent(*registry, path); });
  if (!files)
    return RpcFail(kInternalError, "reading skill " + entry.root + ": " + files.error().message);
  return files;
}

// The entry must belong to the current catalogue, since its position is worked out from its
// address. The JSON must be as SkillFiles::Entry gives it, without "_meta", because CheckPublished
// hashes that form.
void Library::Publish(const CatalogueEntry& entry, const Json& skill_entry) {
  published_[catalogue_.IndexOf(entry)] = EntryDigest(skill_entry);
}

// With no digest recorded, the current one is taken and the read goes ahead. If A was recorded and
// the files now give B, this read is refused, B is recorded and drifted_ is set; a later read that
// still finds B passes.
Result<void> Library::CheckPublished(const CatalogueEntry& entry, const SkillFiles& files) {
  auto now = files.Entry();
  if (!now) return RpcFail(kInternalError, now.error().message);
  const uint64_t digest = EntryDigest(*now);
  uint64_t& published = published_[catalogue_.IndexOf(entry)];
  if (published == 0 || published == digest) {
    published = digest;
    return {};
  }
  published = digest;
  drifted_ = true;
  return RpcFail(kInvalidParams, files.RootURI() +
                                     " changed on disk since its entry was listed; get the "
                                     "skill again (skills/get) before reading its files");
}

Result<Json> Library::ListResources(const Json& params) {
  auto offset = CursorOffset(params);
  if (!offset) return Forward(offset);
  const auto& entries = catalogue_.Entries();
  const auto& owners = catalogue_.QuindleOwners();
  const size_t total = entries.size() + owners.size();
  Json list = Json::array();
  size_t i = *offset;
  for (; i < total && list.size() < kResourcesPage; ++i) {
    Json item = Json::object();
    if (i < entries.size()) {
      const CatalogueEntry& e = entries[i];
      item["uri"] = e.root + "/SKILL.md";
      item["name"] = e.name;
      if (!e.head.description.empty()) item["description"] = e.head.description;
      item["mimeType"] = "text/markdown";
      item["_meta"] = SkillMeta(e.head);
    } else {
      const CatalogueEntry& e = entries[owners[i - entries.size()]];
      item["uri"] = e.quindle_uri;
      item["name"] = e.head.path;
      item["description"] = SkillDescription(RecordOf(e.head));
      item["mimeType"] = "text/markdown";
    }
    list.push_back(std::move(item));
  }
  Json out = Json::object();
  out["resources"] = std::move(list);
  // i is the first item not yet listed, so the next page starts exactly there.
  if (i < total) out["nextCursor"] = std::to_string(i);
  return out;
}

Result<Json> Library::ReadResource(const std::string& uri) {
  Json item = Json::object();
  item["uri"] = uri;
  if (const CatalogueEntry* e = catalogue_.ByQuindleURI(uri); e && registry_) {
    auto content = registry::GetSkillContent(*registry_, e->head.path);
    if (!content) return RpcFail(kInternalError, content.error().message);
    item["mimeType"] = "text/markdown";
    item["text"] = *content;
  } else {
    auto hit = catalogue_.Locate(uri);
    // An empty tail is the skill's root, which is a directory and has no content to read;
    // ReadDirectory handles it.
    if (!hit || hit->tail.empty()) return RpcFail(kInvalidParams, NotServed(uri));
    auto rel = DecodeRelative(hit->tail);
    if (!rel) return RpcFail(kInvalidParams, NotServed(uri));
    auto files = Files(*hit->entry);
    if (!files) return Forward(files);
    if (files->OverLimits()) {
      return RpcFail(kInvalidParams, hit->entry->root + " exceeds the skills limits (" +
                                         std::to_string(kMaxSkillFiles) + " files, " +
                                         std::to_string(kMaxSkillBytes) + " bytes)");
    }
    auto bytes = files->Read(*rel);
    if (!bytes) return RpcFail(kInternalError, bytes.error().message);
    // Two levels of failure: an error above means that reading failed, while an empty value here
    // means that the skill has no such file.
    if (!*bytes) return RpcFail(kInvalidParams, NotServed(uri));
    // Checked before the bytes are put in the answer, so a file of a changed skill is refused and
    // not returned.
    if (auto fresh = CheckPublished(*hit->entry, *files); !fresh) return Forward(fresh);
    item["mimeType"] = MimeType(*rel);
    if (IsText(**bytes)) {
      item["text"] = std::move(**bytes);
    } else {
      item["blob"] = Base64(**bytes);
    }
  }
  Json out = Json::object();
  out["contents"] = Json::array({std::move(item)});
  return out;
}

Result<Json> Library::ListSkills(const Json& params) {
  auto offset = CursorOffset(params);
  if (!offset) return Forward(offset);
  const auto& entries = catalogue_.Entries();
  Json skills = Json::array();
  size_t i = *offset;
  // taken counts the entries visited, not the skills listed, which bounds the files loaded per
  // request. A page can therefore be short or even empty and still carry a nextCursor, and only a
  // missing nextCursor means the end.
  for (size_t taken = 0; i < entries.size() && taken < kSkillsPage; ++i, ++taken) {
    auto files = Files(entries[i]);
    // A skill whose files cannot be read just now, or that is over the limits, is left out
    // of the listing; `doctor` names the ones over the limits.
    if (!files || files->OverLimits()) continue;
    auto entry = files->Entry();
    if (!entry) continue;
    // Done before "_meta" is added; otherwise the digest would never match the one CheckPublished
    // computes.
    Publish(entries[i], *entry);
    (*entry)["_meta"] = SkillMeta(entries[i].head);
    skills.push_back(std::move(*entry));
  }
  Json out = Json::object();
  out["skills"] = std::move(skills);
  if (i < entries.size()) out["nextCursor"] = std::to_string(i);
  return out;
}

Result<Json> Library::GetSkill(const std::string& uri) {
  auto hit = catalogue_.Locate(uri);
  // A skill is addressed by its SKILL.md alone; its root or another of its files is refused here.
  if (!hit || hit->tail != "SKILL.md") {
    return RpcFail(kInvalidParams, "No skill is served at " + uri);
  }
  auto files = Files(*hit->entry);
  if (!files) return Forward(files);
  if (files->OverLimits()) {
    return RpcFail(kInvalidParams,
                   "No skill is served at " + uri + ": it exceeds the skills limits");
  }
  auto entry = files->Entry();
  if (!entry) return RpcFail(kInternalError, entry.error().message);
  // Replaces the recorded digest with the current one, so reads after this call are checked
  // against the version the client has just been given.
  Publish(*hit->entry, *entry);
  (*entry)["_meta"] = SkillMeta(hit->entry->head);
  Json out = Json::object();
  out["skill"] = std::move(*entry);
  return out;
}

Result<Json> Library::ReadDirectory(const std::string& uri) {
  auto hit = catalogue_.Locate(uri);
  if (!hit) return RpcFail(kInvalidParams, "No directory is served at " + uri);
  std::string rel;
  if (!hit->tail.empty()) {
    auto decoded = DecodeRelative(hit->tail);
    if (!decoded) return RpcFail(kInvalidParams, "No directory is served at " + uri);
    rel = std::move(*decoded);
  }
  auto files = Files(*hit->entry);
  if (!files) return Forward(files);
  auto children = files->Children(rel);
  if (!children) return RpcFail(kInvalidParams, uri + " is not a directory resource");
  Json list = Json::array();
  // Built from the root and the decoded path, not from the URI as sent, so a trailing slash in the
  // request does not end up doubled in the children's URIs.
  const std::string base = hit->entry->root + (rel.empty() ? "" : "/" + EncodePath(rel));
  for (const Child& c : *children) {
    Json item = Json::object();
    item["uri"] = base + "/" + EncodeSegment(c.name);
    item["name"] = AsSent(c.name);
    item["mimeType"] = c.is_dir ? std::string(kDirectoryMime) : MimeType(c.name);
    list.push_back(std::move(item));
  }
  Json out = Json::object();
  out["resources"] = std::move(list);
  return out;
}

Json Library::CallTool(const Json& arguments, bool resource_links) {
  if (!registry_) return NoRegistryText(repo_root_);
  Json result = HandleQuery(*registry_, repo_root_, arguments);
  // For callers that do not take resource links those items are dropped; the others keep their
  // order.
  if (!resource_links && result.contains("content") && result["content"].is_array()) {
    Json kept = Json::array();
    for (Json& item : result["content"]) {
      if (StringMember(item, "type") != "resource_link") kept.push_back(std::move(item));
    }
    result["content"] = std::move(kept);
  }
  return result;
}

// Decided from the catalogue alone, without touching the disk: a path below a skill's root counts
// even if no such file exists. The bare root does not count.
bool Library::Serves(const std::string& uri) const {
  if (catalogue_.ByQuindleURI(uri)) return true;
  auto hit = catalogue_.Locate(uri);
  return hit && !hit->tail.empty();
}

Result<std::optional<std::string>> Library::Fingerprint(const std::string& uri) {
  if (!Serves(uri)) return std::optional<std::string>();
  auto read = ReadResource(uri);
  if (!read) {
    // ReadResource uses this code for a missing file, a skill over the limits and one that changed
    // since it was listed. They all give an empty value here, while other failures are passed on
    // as errors.
    if (read.error().code == kInvalidParams) return std::optional<std::string>();
    return Forward(read);
  }
  return std::optional<std::string>(registry::Sha256Hex(json::Dump(*read, -1)));
}

// Works from a fresh listing of the registry and needs no Library. A skill whose files cannot be
// loaded is passed over, so the result names only those known to be over the limits.
Result<std::vector<std::string>> SkillsOverLimits(registry::Registry& registry,
                                                  const std::string& repo_root) {
  auto heads = registry::ListSkillHeads(registry);
  if (!heads) return Forward(heads);
  std::vector<std::string> over;
  for (const registry::SkillHead& head : *heads) {
    if (!IsSkillFolder(head.path)) continue;  // one file is always within them
    const std::string name = ServedName(head);
    auto files = SkillFiles::Load(repo_root, RecordOf(head), name, SkillRootURI(head, name),
                                  [&] { return registry::GetSkillContent(registry, head.path); });
    if (files && files->OverLimits()) over.push_back(head.path);
  }
  return over;
}

}  // namespace quindle::mcp
