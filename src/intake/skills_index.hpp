#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "intake/folder.hpp"

// A site's skills index, "/.well-known/agent-skills/index.json": every skill it publishes
// with the address and SHA-256 digest of one artifact, a SKILL.md or an archive of the folder.
namespace quindle::intake {

inline constexpr std::string_view kIndexSchema =
    "https://schemas.agentskills.io/discovery/0.2.0/schema.json";

struct IndexEntry {
  std::string name;
  std::string type;  // "skill-md" or "archive"
  std::string url;   // resolved against the index's address
  std::string digest;
};

struct SkillsIndex {
  std::vector<IndexEntry> skills;
  std::vector<std::string> skipped;  // entries of a type this quindle does not know, by name
};

// Whether the address names a skills index: its path ends in "/.well-known/agent-skills/",
// with or without "index.json". The fragment ("#<name>") picks one skill and is ignored here.
bool IsIndexAddress(std::string_view address);
// The index document's address and the skill the fragment picks ("" for all).
void SplitIndexAddress(std::string_view address, std::string& index_url, std::string& skill);

// An Agent Skills name: 1-64 of a-z, 0-9 and "-", no leading, trailing or double "-".
bool IsSkillName(std::string_view name);

// `ref` resolved against `base` as a browser would: absolute ("https://..."), path-absolute
// ("/x") or relative to the base's directory ("x/SKILL.md").
std::string ResolveUrl(std::string_view base, std::string_view ref);

// Parses the index. Fails on an index without the known "$schema" (older drafts carry no
// digests), and on an entry without a valid name, address or "sha256:<hex>" digest.
Result<SkillsIndex> ParseIndex(std::string_view text, std::string_view index_url);

// The host (and port) of an address as one path segment: "127.0.0.1_8080".
std::string HostSource(std::string_view url);

// Fails unless `bytes` has the digest the index gives.
Result<void> CheckDigest(std::string_view bytes, std::string_view digest, std::string_view url);

// The skill's files from its downloaded artifact, verified against its digest first.
Result<Folder> ArtifactFolder(const IndexEntry& entry, std::string_view bytes);

}  // namespace quindle::intake
