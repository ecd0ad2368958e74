/*
 * Loads one skill into a snapshot and answers file reads, directory listings and the manifest
 * entry from it. Load comes first and fixes the SKILL.md text, the file list and the folder's real
 * path. Read, Children and Entry then take that list as the word on what exists, so a file added
 * later is not served. The SKILL.md text stays in memory, while other files are read from disk on
 * each call and may be gone by then.
 */
#include "mcp/skill_files.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "frontmatter/frontmatter.hpp"
#include "mcp/names.hpp"
#include "registry/signature.hpp"

namespace quindle::mcp {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kSkillMd = "SKILL.md";

// Compares path text, so both arguments must already be canonical. The slash check keeps a sibling
// with the same prefix out: for folder "/r/pdf", "/r/pdf/a.md" is inside but "/r/pdf-old/a.md" is
// not, and neither is "/r/pdf" itself.
bool Inside(const std::string& folder, const std::string& real) {
  return real.size() > folder.size() && real.starts_with(folder) && real[folder.size()] == '/';
}

// The regular files under `folder`, relative and in byte order, stopping one past the limit.
// A link counts only when it points at a regular file inside the folder; linked directories
// are not entered.
std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  stdfs::recursive_directory_iterator it(folder, stdfs::directory_options::skip_permission_denied,
                                         ec);
  for (; !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    const stdfs::directory_entry& e = *it;
    std::error_code kind_ec;
    // Links are tested first because is_regular_file follows them and would accept a link to a
    // file outside the folder.
    if (e.is_symlink(kind_ec)) {
      std::error_code real_ec;
      stdfs::path real = stdfs::canonical(e.path(), real_ec);
      if (real_ec || !Inside(folder, real.string()) || !stdfs::is_regular_file(real, real_ec)) {
        continue;
      }
    } else if (!e.is_regular_file(kind_ec)) {
      continue;
    }
    // A link is listed under its own path, not its target's; the extra 1 drops the slash after the
    // folder.
    out.push_back(e.path().string().substr(folder.size() + 1));
    // With a limit of 512 the walk ends at 513 entries. Even when SKILL.md is one of them, Load
    // ends up with 513 files, enough to mark the skill as over the limit.
    if (out.size() > kMaxSkillFiles) break;
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string Describe(const registry::Skill& skill, const std::string& name) {
  if (!skill.description.empty()) return skill.description;
  return "Skill " + name + " (" + skill.path + ")";
}

// A classic skill file: its name and description as the registry holds them, its other
// frontmatter keys (topics, tags, source, reviewed, ...) and its body as the file has them;
// the stored body when the file cannot be read.
Result<SkillMd> PresentSingle(const std::string& abs, const registry::Skill& skill,
                              const std::string& name, const StoredBody& stored_body) {
  Presented p{name, Describe(skill, name), json::Json::object(), ""};
  if (auto text = fs::ReadRegularFile(abs, kMaxSkillBytes)) {
    p.body = *text;
    // Without a frontmatter block the whole text stays the body and there are no other keys.
    if (auto block = frontmatter::FindBlock(*text)) {
      p.others = DecodeFrontmatter(block->yaml);
      p.body = std::string(block->body);
    }
  } else {
    auto body = stored_body();
    if (!body) return Forward(body);
    p.body = std::move(*body);
  }
  return Present(p);
}

SkillMd FolderMd(const std::string& text, const registry::Skill& skill, const std::string& name) {
  // Text whose frontmatter already fits is served byte for byte; only the rest is rebuilt through
  // Present.
  if (auto fm = VerbatimFrontmatter(text, name)) return SkillMd{text, std::move(*fm)};
  Presented p{name, "", json::Json::object(), text};
  if (auto block = frontmatter::FindBlock(text)) {
    p.others = DecodeFrontmatter(block->yaml);
    p.body = std::string(block->body);
  }
  // Present ignores a "description" among the other keys, so the file's own one has to be lifted
  // out here. The registry's description steps in only when the file's is missing, empty or not a
  // string.
  auto d = p.others.find("description");
  p.description = d != p.others.end() && d->is_string() && !d->get<std::string>().empty()
                      ? d->get<std::string>()
                      : Describe(skill, name);
  return Present(p);
}

}  // namespace

std::string Digest(std::string_view bytes) {
  return "sha256:" + registry::Sha256Hex(bytes);
}

// Decodes first and checks segments afterwards, so "%2E%2E/x" is seen as "../x" and refused, and
// an encoded slash separates segments like a plain one. Decoding happens once: "%252E" becomes the
// literal "%2E".
std::optional<std::string> DecodeRelative(std::string_view tail) {
  std::string out;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (tail[i] != '%') {
      out += tail[i];
      continue;
    }
    // Two hex digits must follow the percent sign. In "a%2" the sign is at index 1 and the size is
    // 3, so 1 + 2 >= 3 refuses it before tail[i + 2] is read.
    if (i + 2 >= tail.size() || !std::isxdigit(static_cast<unsigned char>(tail[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(tail[i + 2]))) {
      return std::nullopt;
    }
    out += static_cast<char>(std::stoi(std::string(tail.substr(i + 1, 2)), nullptr, 16));
    // Together with the loop's own step this moves past all three characters, as in "%20", which
    // adds one space.
    i += 2;
  }
  if (out.empty() || out.find('\0') != std::string::npos) return std::nullopt;
  for (const std::string& seg : text::Split(out, '/')) {
    if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
  }
  return out;
}

Result<SkillFiles> SkillFiles::Load(const std::string& repo_root, const registry::Skill& skill,
                                    const std::string& name, std::string root_uri,
                                    const StoredBody& stored_body) {
  SkillFiles out;
  out.root_uri_ = std::move(root_uri);
  const std::string abs = path::Join(repo_root, skill.path);
  // A single-file skill leaves folder_ empty, which is how Read knows that SKILL.md is the only
  // file.
  if (!IsSkillFolder(skill.path)) {
    auto md = PresentSingle(abs, skill, name, stored_body);
    if (!md) return Forward(md);
    out.md_ = std::move(*md);
    out.files_ = {std::string(kSkillMd)};
    out.over_limits_ = out.md_.text.size() > kMaxSkillBytes;
    return out;
  }
  std::error_code ec;
  // The real path is the base for every later Inside check and for cutting relative names, so it
  // has to be resolved before the folder is listed.
  stdfs::path folder = stdfs::canonical(path::Dir(abs), ec);
  if (ec) return std::unexpected(fs::SysError("resolve", path::Dir(abs), ec.value()));
  out.folder_ = folder.string();
  auto text = fs::ReadRegularFile(path::Join(out.folder_, kSkillMd), kMaxSkillBytes);
  if (!text) return Forward(text);
  out.md_ = FolderMd(*text, skill, name);
  // SKILL.md is put first whatever its sort position; the rest keep ListFolder's order, and Read's
  // binary search depends on both.
  out.files_ = {std::string(kSkillMd)};
  // Counts the text as served, which can differ in length from the file on disk when it was
  // presented.
  uint64_t total = out.md_.text.size();
  for (std::string& rel : ListFolder(out.folder_)) {
    if (rel == kSkillMd) continue;
    std::error_code size_ec;
    total += stdfs::file_size(stdfs::path(out.folder_) / rel, size_ec);
    out.files_.push_back(std::move(rel));
  }
  // Going over a limit only sets the mark; Load still succeeds and leaves the decision to the
  // caller.
  out.over_limits_ = out.files_.size() > kMaxSkillFiles || total > kMaxSkillBytes;
  return out;
}

Result<std::optional<std::string>> SkillFiles::Read(std::string_view rel) const {
  if (rel == kSkillMd) return std::optional<std::string>(md_.text);
  // The search skips the first element because SKILL.md is outside the sorted range. A path that
  // was not listed gives nullopt without touching the disk.
  if (folder_.empty() || !std::binary_search(files_.begin() + 1, files_.end(), rel)) {
    return std::optional<std::string>();
  }
  std::error_code ec;
  const std::string real = stdfs::canonical(stdfs::path(folder_) / rel, ec).string();
  // The folder may have changed since it was listed: what is read now must still lie inside.
  if (ec || !Inside(folder_, real)) return std::optional<std::string>();
  auto bytes = fs::ReadRegularFile(real, kMaxSkillBytes);
  if (!bytes) {
    // A file deleted after the listing counts as absent; other read failures are passed on as
    // errors.
    if (fs::IsNotExist(bytes.error())) return std::optional<std::string>();
    return Forward(bytes);
  }
  return std::optional<std::string>(std::move(*bytes));
}

// Directories are inferred from the listed file paths, so one that holds no listed file does not
// exist here. The slash added to the prefix keeps "ref" from matching "references/a.md".
std::optional<std::vector<Child>> SkillFiles::Children(std::string_view rel) const {
  const std::string prefix = rel.empty() ? "" : std::string(rel) + "/";
  std::set<std::pair<std::string, bool>> seen;
  bool found = rel.empty();
  for (const std::string& f : files_) {
    if (!f.starts_with(prefix)) continue;
    if (f.size() == prefix.size()) continue;
    found = true;
    std::string_view rest = std::string_view(f).substr(prefix.size());
    size_t slash = rest.find('/');
    // At the root, "references/a.md" gives {"references", true} and "bin.dat" gives {"bin.dat",
    // false}. The set merges the repeats from several files in one directory and sorts by name.
    seen.insert({std::string(rest.substr(0, slash)), slash != std::string_view::npos});
  }
  if (!found) return std::nullopt;
  std::vector<Child> out;
  out.reserve(seen.size());
  for (const auto& [name, is_dir] : seen) out.push_back({name, is_dir});
  return out;
}

Result<json::Json> SkillFiles::Entry() const {
  json::Json resources = json::Json::array();
  for (const std::string& rel : files_) {
    // Digest and size come from the same bytes, read now, so they agree with each other even if
    // the file changed after Load. One read error fails the whole entry.
    auto bytes = Read(rel);
    if (!bytes) return Forward(bytes);
    if (!*bytes) continue;  // gone since it was listed
    json::Json item = json::Json::object();
    item["uri"] = root_uri_ + "/" + EncodePath(rel);
    item["digest"] = Digest(**bytes);
    item["size"] = (**bytes).size();
    resources.push_back(std::move(item));
  }
  json::Json entry = json::Json::object();
  entry["uri"] = root_uri_ + "/SKILL.md";
  entry["frontmatter"] = md_.frontmatter;
  entry["resources"] = std::move(resources);
  return entry;
}

}  // namespace quindle::mcp
