/*
 * Runs a program as a child process and returns its exit status and captured output. A temporary
 * directory holds the child's output files and any stdin text; posix_spawn file actions attach
 * them to descriptors 0 to 2. The parent waits for the child to end before reading the files back.
 */
#include "tests/support/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace quindle::testing {

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

std::string QuindleBinary() {
  // QUINDLE_BIN runs the suite against another binary: a cross build under an emulator.
  if (const char* bin = std::getenv("QUINDLE_BIN"); bin != nullptr && *bin != '\0') return bin;
#ifdef QUINDLE_BIN
  return QUINDLE_BIN;
#else
  return "build/quindle";
#endif
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const RunOptions& opts) {
  // Must live until both output files are read, since its destructor deletes them.
  TempDir io;
  const std::string out_path = io.Path("stdout");
  const std::string err_path = io.Path("stderr");
  const std::string in_path = opts.stdin_text ? io.Write("stdin", *opts.stdin_text) : "/dev/null";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (opts.stdin_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, opts.stdin_fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<std::string> argv_s = {program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into argv_s, so it must not change or go away before the spawn.
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::map<std::string, std::string> env_map;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv = *e;
    size_t eq = kv.find('=');
    // Splits at the first '=', so "A=b=c" gives key "A" and value "b=c". Keying by name lets
    // opts.env replace an inherited entry instead of adding a second one.
    if (eq != std::string::npos) env_map[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : opts.env) env_map[k] = v;
  std::vector<std::string> env_s;
  for (const auto& [k, v] : env_map) env_s.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (std::string& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number directly, so the message comes from rc, not errno.
  if (rc != 0) throw std::runtime_error("posix_spawn " + program + ": " + std::strerror(rc));
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    // A signal caught by the parent can interrupt the wait, which is then retried.
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ProcessResult r;
  // Exit code 3 gives 3; death by signal 9 gives 137.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = Slurp(out_path);
  r.err = Slurp(err_path);
  return r;
}

ProcessResult RunQuindle(const std::vector<std::string>& args, const std::string& cwd,
                         const RunOptions& opts) {
  return RunProcess(QuindleBinary(), args, cwd, opts);
}

}  // namespace quindle::testing
