#include "base/fs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "tests/support/temp_dir.hpp"

namespace quindle::fs {
namespace {

using quindle::testing::TempDir;

TEST(FsTest, ReadMissingFileSaysSo) {
  TempDir dir;
  auto r = ReadFile(dir.Path("nope.md"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(IsNotExist(r.error()));
  EXPECT_EQ(r.error().message, "open " + dir.Path("nope.md") + ": no such file or directory");
}

TEST(FsTest, AtomicWriteKeepsModeAndLinkTarget) {
  TempDir dir;
  std::string target = dir.Write("AGENTS.md", "old");
  // 0600 differs from the usual 0644, so a replacement file created with default permissions would
  // fail the mode check below.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("AGENTS.md", dir.Path("CLAUDE.md").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(dir.Path("CLAUDE.md"), "new"));
  EXPECT_EQ(dir.Read("AGENTS.md"), "new");
  EXPECT_EQ(LstatKind(dir.Path("CLAUDE.md")), Kind::kOther);  // still a link
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto names = ListDir(dir.path());
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 2u);  // no temporary file left behind
}

TEST(FsTest, WritesRemoveStaleTemporaryFilesOfTheirOwnKind) {
  TempDir dir;
  // Creates a file and sets its modification time `age` seconds into the past, since a freshly
  // written file would not look stale.
  auto plant = [&](const std::string& name, time_t age) {
    const std::string p = dir.Write(name, "half a file");
    const timespec when = {std::time(nullptr) - age, 0};
    const timespec times[2] = {when, when};
    EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    return p;
  };
  plant(".AGENTS.md.tmp-Ab12Cd", 3600);   // left by a killed write: removed
  plant(".quindle-tmp-x9Y8z7", 3600);     // likewise
  plant(".AGENTS.md.tmp-Fresh1", 0);      // perhaps being written right now: kept
  plant(".CLAUDE.md.tmp-Ab12Cd", 3600);   // another file's: kept
  plant(".AGENTS.md.tmp-Ab12Cd7", 3600);  // not a name we make: kept
  // Another process's write in progress holds its file locked, however old it looks.
  const std::string live = plant(".AGENTS.md.tmp-Live01", 3600);
  // An flock lock belongs to the open file description, so it conflicts with a separate open even
  // within this process. `held` must stay open until both writes are done, or the lock is gone.
  Fd held(::open(live.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);

  ASSERT_TRUE(WriteFileAtomic(dir.Path("AGENTS.md"), "new"));
  ASSERT_TRUE(WriteFileIfAbsent(dir.Path("x.md"), "x"));
  auto names = ListDir(dir.path());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{".AGENTS.md.tmp-Ab12Cd7", ".AGENTS.md.tmp-Fresh1",
                                              ".AGENTS.md.tmp-Live01", ".CLAUDE.md.tmp-Ab12Cd",
                                              "AGENTS.md", "x.md"}));
}

// A signal handler has to be a plain function without captures, so the signal number reaches it
// through this global.
volatile sig_atomic_t g_signal_mid_write = 0;

// Runs WriteFileAtomic in a child whose file size limit stops the write half-way; the child's
// SIGXFSZ handler then sends `sig` to the child itself, so the signal arrives exactly while
// the temporary file exists. Returns the child's wait status.
int WriteInterruptedBy(int sig, bool ignore_it, const std::string& path) {
  const pid_t pid = ::fork();
  if (pid != 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
  g_signal_mid_write = sig;
  struct sigaction on_limit {};
  // When the raised signal is ignored, the handler simply returns and the interrupted write fails
  // with EFBIG.
  on_limit.sa_handler = [](int) { ::raise(g_signal_mid_write); };
  sigemptyset(&on_limit.sa_mask);
  ::sigaction(SIGXFSZ, &on_limit, nullptr);
  if (ignore_it) ::signal(sig, SIG_IGN);
  struct rlimit limit {};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit is lowered; the hard limit keeps the value just read by getrlimit.
  limit.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // 65536 bytes against a limit of 4096: the first 4096 fit, and writing on from there raises
  // SIGXFSZ. The child must leave through _exit, since returning would make it carry on with the
  // parent's tests.
  auto written = WriteFileAtomic(path, std::string(1 << 16, 'x'));
  ::_exit(written ? 0 : 4);
}

TEST(FsTest, ASignalDuringAnAtomicWriteRemovesTheTemporaryFileAndEndsTheProcess) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    const int status = WriteInterruptedBy(sig, false, dir.Path("AGENTS.md"));
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    auto names = ListDir(dir.path());
    ASSERT_TRUE(names);
    // An empty listing means that neither the temporary file nor a partial AGENTS.md remains.
    EXPECT_EQ(*names, std::vector<std::string>{});
  }
  // A signal the process ignores stays ignored: the write fails on the size limit instead
  // and cleans up after itself.
  TempDir dir;
  const int status = WriteInterruptedBy(SIGTERM, true, dir.Path("AGENTS.md"));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // 4 is the child's exit code for a write that returned an error.
  EXPECT_EQ(WEXITSTATUS(status), 4);
  auto names = ListDir(dir.path());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, std::vector<std::string>{});
}

TEST(FsTest, MkdirAllCreatesParentsAndRefusesFiles) {
  TempDir dir;
  ASSERT_TRUE(MkdirAll(dir.Path("a/b/c")));
  EXPECT_TRUE(IsDir(dir.Path("a/b/c")));
  dir.Write("f", "");
  EXPECT_FALSE(MkdirAll(dir.Path("f/g")));
}

TEST(ReadRegularFileTest, ReadsRegularFilesUpToTheLimit) {
  TempDir dir;
  // The explicit length keeps the NUL byte and the "y" after it; with three bytes, the limit of 3
  // below is met exactly.
  std::string p = dir.Write("a.md", std::string("x\0y", 3));
  auto r = ReadRegularFile(p, 3);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, std::string("x\0y", 3));
  ASSERT_EQ(::symlink("a.md", dir.Path("link.md").c_str()), 0);
  EXPECT_TRUE(ReadRegularFile(dir.Path("link.md"), 3));
  auto empty = ReadRegularFile(dir.Write("empty.md", ""), 3);
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_EQ(*empty, "");
}

// The size a file reports at open is only a hint: /proc files report none and hold text, and
// the limit holds for what is read.
TEST(ReadRegularFileTest, ReadsPastTheReportedSizeUpToTheLimit) {
  auto status = ReadRegularFile("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_TRUE(status->starts_with("Name:")) << *status;
  // The expected first word "Name:" alone is 5 bytes, so a limit of 4 is exceeded whatever
  // follows.
  auto limited = ReadRegularFile("/proc/self/status", 4);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().message, "read /proc/self/status: file too large (over 4 bytes)");
}

TEST(ReadRegularFileTest, RefusesWhatIsNotASmallRegularFile) {
  TempDir dir;
  std::string big = dir.Write("big.md", "12345");
  dir.Mkdir("d.md");
  // Nothing ever opens the other end, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(dir.Path("fifo.md").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.Path("zero.md").c_str()), 0);
  struct Case {
    std::string path, want;
  };
  const Case cases[] = {
      {big, "read " + big + ": file too large (over 4 bytes)"},
      {dir.Path("d.md"), "read " + dir.Path("d.md") + ": is a directory"},
      {dir.Path("fifo.md"), "read " + dir.Path("fifo.md") + ": not a regular file"},
      {dir.Path("zero.md"), "read " + dir.Path("zero.md") + ": not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = ReadRegularFile(c.path, 4);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.want);
  }
  auto missing = ReadRegularFile(dir.Path("none.md"), 4);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(IsNotExist(missing.error()));
}

}  // namespace
}  // namespace quindle::fs
