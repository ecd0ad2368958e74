/*
 * Turns an address into a repository, folder and ref, and fetches that folder with the git
 * program. ParseGitAddress works on text alone and hands the address to one of three parsers; no
 * value means that the address is not one of these Git forms, an error that it is one but can't be
 * used. FetchGitFolder makes a scratch directory, lets FetchInto run git in it step by step, reads
 * the files into memory and removes the directory again. Each git call goes through Git and
 * RunGit, which turn a non-zero exit into an error with git's message.
 */
#include "intake/git.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "intake/address.hpp"

extern char** environ;

namespace quindle::intake {

namespace {

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// An owner is checked with allow_dot false, so "example.com/a/b" is not taken for a repository "a"
// of an owner "example.com".
bool IsRepoName(std::string_view s, bool allow_dot) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s) {
    if (!IsNameChar(c) || (!allow_dot && c == '.')) return false;
  }
  return true;
}

// A leading "-" could be read by git as an option, and ":" or ".." have meanings of their own in
// refspecs and ranges. An empty ref passes and stands for the default branch.
Result<void> CheckRef(std::string_view ref) {
  if (ref.starts_with("-") || ref.find_first_of(" \t\n\\:~^?*[") != std::string_view::npos ||
      ref.find("..") != std::string_view::npos) {
    return Fail("invalid Git ref " + text::Quote(ref));
  }
  return {};
}

// Slashes at both ends are forgiven: "/tools/pdf/" gives "tools/pdf". An empty result stands for
// the repository's root and skips CheckRelPath, which refuses an empty path.
Result<std::string> CleanPath(std::string_view p) {
  while (p.starts_with("/")) p.remove_prefix(1);
  while (p.ends_with("/")) p.remove_suffix(1);
  if (p.empty()) return std::string();
  if (auto c = CheckRelPath(p); !c) return Forward(c);
  return std::string(p);
}

std::string StripGitSuffix(std::string_view s) {
  if (s.ends_with(".git")) s.remove_suffix(4);
  return std::string(s);
}

Result<GitAddress> GitHub(std::string_view owner, std::string_view repo, std::string_view path,
                          std::string_view ref) {
  // The suffix goes before the check, so a repository given as ".git" becomes empty and is
  // refused.
  const std::string name = StripGitSuffix(repo);
  if (!IsRepoName(owner, false) || !IsRepoName(name, true)) {
    return Fail("not a GitHub repository: " + text::Quote(std::string(owner) + "/" + name));
  }
  if (!ref.empty()) {
    if (auto c = CheckRef(ref); !c) return Forward(c);
  }
  auto clean = CleanPath(path);
  if (!clean) return Forward(clean);
  const std::string base = std::string(kGitHubHost) + "/" + std::string(owner) + "/" + name;
  return GitAddress{"https://" + base, *clean, std::string(ref), base};
}

// "https://github.com/<owner>/<repo>/(tree|blob)/<ref>/<rest>". The ref is one segment:
// a branch whose name holds "/" is given with the short form's "@<ref>" instead.
Result<std::optional<GitAddress>> FromGitHubUrl(std::string_view rest) {
  // "o/r/tree/main/tools/pdf" splits into owner "o", repository "r", the kind "tree", ref "main"
  // and, from index 4 on, the folder "tools/pdf".
  const std::vector<std::string> parts = text::Split(rest, '/');
  if (parts.size() < 4 || (parts[2] != "tree" && parts[2] != "blob")) return std::nullopt;
  std::string inner;
  for (size_t i = 4; i < parts.size(); ++i) inner += (inner.empty() ? "" : "/") + parts[i];
  if (parts[2] == "blob") {
    // Only a SKILL.md stands for its folder; any other file is fetched on its own.
    if (path::Base(inner) != kSkillFile) return std::nullopt;
    // "tools/pdf/SKILL.md" gives "tools/pdf"; a SKILL.md at the top gives the empty path, which
    // means the root.
    inner = inner == kSkillFile ? "" : path::Dir(inner);
  }
  auto a = GitHub(parts[0], parts[1], inner, parts[3]);
  if (!a) return Forward(a);
  return *a;
}

// "<owner>/<repo>[/<path>][@<ref>]": an owner has no "." (which tells it from a host name).
Result<std::optional<GitAddress>> FromShortForm(std::string_view address) {
  if (address.find("://") != std::string_view::npos || address.starts_with("/") ||
      address.starts_with(".")) {
    return std::nullopt;
  }
  std::string_view ref;
  std::string_view body = address;
  // The ref is cut off before the slashes are looked at, so it may hold some itself:
  // "o/r/pdf@feature/x" gives the ref "feature/x".
  if (size_t at = body.rfind('@'); at != std::string_view::npos) {
    ref = body.substr(at + 1);
    body = body.substr(0, at);
    if (ref.empty()) return Fail("empty ref after \"@\" in " + text::Quote(address));
  }
  const size_t slash = body.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view owner = body.substr(0, slash);
  std::string_view rest = body.substr(slash + 1);
  const size_t next = rest.find('/');
  const std::string_view repo = rest.substr(0, next);
  const std::string_view inner = next == std::string_view::npos ? "" : rest.substr(next + 1);
  // Names that don't fit mean another kind of address, not an error. Past this point the address
  // counts as a GitHub one, and a bad path or ref fails.
  if (!IsRepoName(owner, false) || !IsRepoName(repo, true)) return std::nullopt;
  auto a = GitHub(owner, repo, inner, ref);
  if (!a) return Forward(a);
  return *a;
}

// The vendor source of any repository URL: its host and path, without scheme, user and
// ".git"; "ssh://git@host/org/repo.git" and "git@host:org/repo.git" give "host/org/repo".
std::string SourceOfUrl(std::string_view url) {
  if (size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
  }
  // The user is looked for only before the first slash, so an "@" within the path stays.
  const size_t slash = url.find('/');
  if (size_t at = url.substr(0, slash).find('@'); at != std::string_view::npos) {
    url.remove_prefix(at + 1);
  }
  std::string out = StripGitSuffix(url);
  // A colon before the first slash is the scp-like form: "host:org/repo" becomes "host/org/repo".
  if (size_t colon = out.find(':'); colon != std::string::npos && colon < out.find('/')) {
    out[colon] = '/';
  }
  std::string clean;
  for (const std::string& seg : text::Split(SanitizeSource(out), '/')) {
    if (seg.empty() || seg == "." || seg == "..") continue;
    clean += (clean.empty() ? "" : "/") + seg;
  }
  // A URL with no usable segment still needs a source, so "git" stands in.
  return clean.empty() ? "git" : clean;
}

Result<std::optional<GitAddress>> FromGitPlus(std::string_view address) {
  std::string_view url = address.substr(4);
  std::string_view inner;
  if (size_t hash = url.find('#'); hash != std::string_view::npos) {
    inner = url.substr(hash + 1);
    url = url.substr(0, hash);
  }
  std::string_view ref;
  // An "@" starts a ref only after the last slash, so a ref in this form can't hold a slash.
  const size_t last_slash = url.rfind('/');
  if (size_t at = url.rfind('@');
      at != std::string_view::npos && (last_slash == std::string_view::npos || at > last_slash)) {
    // "git@host:org/repo.git" has its "@" before the last "/", so it stays the user.
    ref = url.substr(at + 1);
    url = url.substr(0, at);
    if (auto c = CheckRef(ref); !c) return Forward(c);
  }
  if (url.empty() || url.starts_with("-")) return Fail("no repository in " + text::Quote(address));
  auto clean = CleanPath(inner);
  if (!clean) return Forward(clean);
  return GitAddress{std::string(url), *clean, std::string(ref), SourceOfUrl(url)};
}

}  // namespace

// The "git+" test comes first and that form is final: it yields an address or an error, never "no
// value".
Result<std::optional<GitAddress>> ParseGitAddress(std::string_view address) {
  const std::string github = "https://" + std::string(kGitHubHost) + "/";
  if (address.starts_with("git+")) return FromGitPlus(address);
  if (address.starts_with(github)) return FromGitHubUrl(address.substr(github.size()));
  return FromShortForm(address);
}

namespace {

struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs git with `args` (no shell), standard input empty, its output collected in files of
// `scratch`. Never prompts: a repository that needs credentials fails instead of hanging.
Result<Run> RunGit(const std::vector<std::string>& args, const std::string& scratch) {
  // Files take the output instead of pipes, so git can't block on a full pipe while this process
  // only waits for it to end.
  const std::string out_path = path::Join(scratch, "git.out");
  const std::string err_path = path::Join(scratch, "git.err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> env_store;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view kv = *e;
    // An inherited value is dropped so that the one added below is the only one git sees.
    if (kv.starts_with("GIT_TERMINAL_PROMPT=")) continue;
    env_store.emplace_back(kv);
  }
  env_store.emplace_back("GIT_TERMINAL_PROMPT=0");
  // Pointers are taken once env_store is complete: adding a string later could move the others and
  // leave them dangling. The same holds for argv_store. Both arrays must end with a null pointer.
  std::vector<char*> envp;
  envp.reserve(env_store.size() + 1);
  for (std::string& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  // The -c settings belong before the subcommand. The first turns off the "ext::" transport, which
  // would let a repository address run a command of its choice.
  std::vector<std::string> argv_store = {"git", "-c", "protocol.ext.allow=never", "-c",
                                         "advice.detachedHead=false"};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argv_store.size() + 1);
  for (std::string& s : argv_store) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number and does not report it through errno.
  if (rc == ENOENT) {
    return Fail("git not found — install git to fetch skills from Git repositories");
  }
  if (rc != 0) return Fail(std::string("starting git: ") + std::strerror(rc));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal can interrupt the wait while git is still running; the wait is then repeated.
    if (errno != EINTR) return Fail(std::string("waiting for git: ") + std::strerror(errno));
  }
  Run run;
  // Death by a signal counts as 128 plus its number, as in a shell: SIGKILL, 9, gives 137. It is
  // thus non-zero and Git reports it as a failure.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = fs::ReadFile(out_path).value_or("");
  run.err = fs::ReadFile(err_path).value_or("");
  return run;
}

// git's own words for a failure: its last "fatal:" or "error:" line, else its last line.
std::string GitMessage(const Run& run) {
  std::string pick;
  for (const std::string& line : text::Split(run.err, '\n')) {
    const std::string_view t = text::TrimSpace(line);
    if (t.empty()) continue;
    if (t.starts_with("fatal:") || t.starts_with("error:") || pick.empty()) pick = std::string(t);
  }
  // A git that failed without a word still gives a message, such as "exit status 128".
  if (pick.empty()) pick = "exit status " + std::to_string(run.status);
  return pick;
}

// `doing` names the step in the error, as in "git clone: fatal: ...". Only standard output is
// returned.
Result<std::string> Git(const std::vector<std::string>& args, const std::string& scratch,
                        std::string_view doing) {
  auto run = RunGit(args, scratch);
  if (!run) return Forward(run);
  if (run->status != 0) return Fail(std::string(doing) + ": " + GitMessage(*run));
  return run->out;
}

// A shortened commit id, or one in capitals, does not count and is treated as a branch or tag
// name.
bool IsFullCommit(std::string_view ref) {
  if (ref.size() != 40) return false;
  for (char c : ref) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<GitFetch> FetchInto(const GitAddress& a, const std::string& scratch) {
  const std::string repo = path::Join(scratch, "repo");
  // The clone brings one commit and, where the server supports the filter, no file contents; the
  // checkout later fetches what it needs.
  std::vector<std::string> clone = {
      "clone", "-q", "--depth", "1", "--filter=blob:none", "--no-checkout", "--no-tags"};
  const bool by_commit = IsFullCommit(a.ref);
  // --branch takes a branch or a tag but no commit id, so a full id is fetched on its own after
  // the clone and checked out as FETCH_HEAD.
  if (!a.ref.empty() && !by_commit) {
    clone.push_back("--branch");
    clone.push_back(a.ref);
  }
  clone.insert(clone.end(), {"--", a.repository, repo});
  if (auto c = Git(clone, scratch, "git clone"); !c) return Forward(c);
  std::string target = "HEAD";
  if (by_commit) {
    auto f = Git({"-C", repo, "fetch", "-q", "--depth", "1", "--filter=blob:none", "origin", a.ref},
                 scratch, "git fetch");
    if (!f) return Forward(f);
    target = "FETCH_HEAD";
  }
  // This must come before the checkout, which then writes, and downloads, only the chosen folder.
  // The leading slash ties the pattern to the repository's root, the last one makes it match a
  // folder only.
  if (!a.path.empty()) {
    auto s = Git({"-C", repo, "sparse-checkout", "set", "--no-cone", "--", "/" + a.path + "/"},
                 scratch, "git sparse-checkout");
    if (!s) return Forward(s);
  }
  if (auto c = Git({"-C", repo, "checkout", "-q", "--detach", target}, scratch, "git checkout");
      !c) {
    return Forward(c);
  }
  auto commit = Git({"-C", repo, "rev-parse", "HEAD"}, scratch, "git rev-parse");
  if (!commit) return Forward(commit);
  const std::string dir = a.path.empty() ? repo : path::Join(repo, a.path);
  // The second test looks at the entry itself, so a path that ends in a link to a folder is
  // refused as well.
  if (!fs::IsDir(dir) || fs::LstatKind(dir) != fs::Kind::kDir) {
    return Fail("no folder " + text::Quote(a.path) + " at " +
                std::string(text::TrimSpace(*commit)));
  }
  // A link among the path's folders could point anywhere on this machine; what is read must
  // be the checkout's own.
  std::error_code ec;
  // Both paths are resolved, since the temporary directory may itself lie behind a link and the
  // two would then not compare.
  const std::string real_repo = std::filesystem::canonical(repo, ec).string();
  const std::string real_dir = ec ? "" : std::filesystem::canonical(dir, ec).string();
  // The added "/" keeps a sibling out: "/t/repo-x" starts with "/t/repo" but not with "/t/repo/".
  if (ec || (real_dir != real_repo && !real_dir.starts_with(real_repo + "/"))) {
    return Fail("folder " + text::Quote(a.path) + " leads through a link out of the repository");
  }
  auto files = ReadFolder(dir);
  if (!files) return Forward(files);
  if (a.path.empty()) {
    // The repository's root: its own files only, not git's.
    std::erase_if(*files, [](const FolderFile& f) { return f.path == ".git"; });
  }
  return GitFetch{std::string(text::TrimSpace(*commit)), std::move(*files)};
}

}  // namespace

Result<GitFetch> FetchGitFolder(const GitAddress& address) {
  std::error_code ec;
  const std::string tmp = std::filesystem::temp_directory_path(ec).string();
  // /tmp is used when the system names no temporary directory.
  std::string scratch = path::Join(ec ? "/tmp" : tmp, "quindle-git-XXXXXX");
  if (::mkdtemp(scratch.data()) == nullptr) {
    return std::unexpected(fs::SysError("mkdir", scratch, errno));
  }
  auto fetched = FetchInto(address, scratch);
  // Removed after success and failure alike; the files are in memory by now. An error in removing
  // is ignored, so it can't hide the result of the fetch.
  std::filesystem::remove_all(scratch, ec);
  return fetched;
}

}  // namespace quindle::intake
