#pragma once

#include <string>
#include <string_view>
#include <vector>

// The directories that workspace member patterns ("packages/*", "apps/**", "!packages/old")
// name, as npm, yarn, bun and pnpm read them.
namespace quindle::scanner {

// Whether a rule's boundary is a pattern of member directories: it holds a glob character and
// names no existing directory.
bool IsBoundaryPattern(const std::string& repo_root, std::string_view boundary);

// The member directories that `patterns`, relative to the repository directory `base_rel`,
// name: each a directory holding a package.json, repository-relative ("/" form, cleaned), in
// byte order, each once. A pattern with a leading "!" leaves out what it matches. Walks do not
// enter links, node_modules or dot-directories, nor go more than 32 levels below a pattern's
// fixed leading directories, and nothing outside the repository is named.
// A pattern that does not compile names nothing.
std::vector<std::string> MemberDirs(const std::string& repo_root, std::string_view base_rel,
                                    const std::vector<std::string>& patterns);

}  // namespace quindle::scanner
