#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "mcp/skill_md.hpp"
#include "registry/registry.hpp"

// One skill's files as the skills extension serves them: the SKILL.md (as it is, or
// presented), and for a skill folder every regular file inside it. Nothing outside the folder
// is ever read: ".." never resolves, links are followed only when their target lies inside
// the folder, and only files of the listing are served.
namespace quindle::mcp {

// What every host must accept of one skill.
inline constexpr size_t kMaxSkillFiles = 512;
inline constexpr uint64_t kMaxSkillBytes = 16ull * 1024 * 1024;

struct ManifestItem {
  std::string uri;
  std::string digest;  // "sha256:<64 hex digits>"
  uint64_t size = 0;
};

struct Child {
  std::string name;
  bool is_dir = false;
};

// The body the registry stores for a skill, asked for only when its file cannot be read.
using StoredBody = std::function<Result<std::string>()>;

// NOLINTNEXTLINE(bugprone-exception-escape): the JSON member's implicit moves are not noexcept
class SkillFiles {
 public:
  // Reads the skill as it is now: `skill` is its registry record (without content), `name`
  // its served name and `root_uri` its skill:// root.
  static Result<SkillFiles> Load(const std::string& repo_root, const registry::Skill& skill,
                                 const std::string& name, std::string root_uri,
                                 const StoredBody& stored_body);

  const std::string& RootURI() const { return root_uri_; }
  const SkillMd& Md() const { return md_; }
  // Relative paths of every file, "SKILL.md" first, the rest in byte order.
  const std::vector<std::string>& Files() const { return files_; }
  bool OverLimits() const { return over_limits_; }

  // The bytes of the file at `rel` (a path relative to the skill's root, already decoded);
  // nullopt when it is no file of the skill.
  Result<std::optional<std::string>> Read(std::string_view rel) const;
  // The direct children of the directory at `rel` ("" for the root); nullopt when it is no
  // directory of the skill.
  std::optional<std::vector<Child>> Children(std::string_view rel) const;

  // The entry of the skills extension: uri, frontmatter and the manifest with digests.
  Result<json::Json> Entry() const;

 private:
  std::string root_uri_;
  std::string folder_;  // the folder's real path; empty for a single-file skill
  SkillMd md_;
  std::vector<std::string> files_;
  bool over_limits_ = false;
};

// "sha256:" and the 64 lower-case hex digits of SHA-256 over `bytes`.
std::string Digest(std::string_view bytes);

// A relative file path from the part of a URI after a skill's root: percent-decoded, with no
// empty, "." or ".." segment. nullopt when it is not such a path.
std::optional<std::string> DecodeRelative(std::string_view tail);

}  // namespace quindle::mcp
