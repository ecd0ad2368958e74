#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "intake/folder.hpp"

// Skills kept in Git repositories: the addresses that name a folder in one, and its fetch with
// the system's git.
namespace quindle::intake {

struct GitAddress {
  std::string repository;  // what git fetches from: "https://github.com/<owner>/<repo>", a URL
  std::string path;        // the skill's folder in the repository, "" for its root
  std::string ref;         // branch, tag or commit; "" for the default branch
  std::string source;      // quindle/vendor/<source>/: "github.com/<owner>/<repo>", ...
};

// The Git addresses `get` accepts:
//   https://github.com/<owner>/<repo>/tree/<ref>/<path>
//   https://github.com/<owner>/<repo>/blob/<ref>/<path>/SKILL.md
//   <owner>/<repo>[/<path>][@<ref>]                      (a GitHub repository)
//   git+<repository URL>[@<ref>][#<path>]                (any repository git can fetch)
// nullopt for any other address (a single file's web address). Fails for an address of one
// of these forms that cannot be taken apart.
Result<std::optional<GitAddress>> ParseGitAddress(std::string_view address);

struct GitFetch {
  std::string commit;  // what the ref resolved to
  Folder files;        // the folder's files, paths relative to it
};

// Fetches the one commit (shallow, only the folder's blobs: a sparse checkout) into a
// temporary directory and reads the folder. git runs without a shell and never asks for
// credentials. Fails when git is missing, the fetch fails (with git's own message), the folder
// does not exist, or it holds a link.
Result<GitFetch> FetchGitFolder(const GitAddress& address);

}  // namespace quindle::intake
