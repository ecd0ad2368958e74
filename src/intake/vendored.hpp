#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "intake/folder.hpp"
#include "intake/lock.hpp"

// Skills fetched whole for vendoring, and fetched again from what the lock says.
namespace quindle::intake {

// One fetched skill: what to write and what the lock will say of it (`reviewed` still empty).
struct Candidate {
  LockEntry entry;
  Folder files;
};

// The skill folders that `address` names: a folder of a Git repository (see ParseGitAddress)
// or the skills of a site's index (all of them, or the one after "#"). nullopt when the
// address is neither, for a single file. Every artifact of an index is verified against its
// digest before anything is returned.
Result<std::optional<std::vector<Candidate>>> FetchFolders(const std::string& address,
                                                           std::string_view user_agent);

// Fetches the skill of `entry` again from its source: the same repository, path and ref, the
// same index entry, the same address or the same imported file or folder. A single file is
// rebuilt as it was vendored, the topics of the stored file kept.
Result<Candidate> Refetch(const std::string& root, const LockEntry& entry,
                          std::string_view user_agent);

// An imported folder's SKILL.md with its frontmatter rebuilt as a single import's is, `topics`
// used when it has none; the other files as they are.
void RebuildSkillFile(Folder& files, const std::vector<std::string>& topics);

// The vendored copy of an entry as it is on disk, for its listed files (missing ones left out).
Folder ReadVendored(const std::string& root, const LockEntry& entry);

}  // namespace quindle::intake
