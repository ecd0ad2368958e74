// Windows. Paths arrive as UTF-8 with "/" or "\" and go to the wide-character API.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include "base/platform.hpp"

namespace quindle::platform {

namespace {

// The length -1 means "up to the terminator", which the count then includes: "ab" gives n = 3, and
// the resize cuts the string back to 2. Anything that cannot be converted comes back empty.
std::wstring Wide(const char* utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// The reverse of Wide, with the same extra terminator to cut off.
std::string Utf8(const wchar_t* wide) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// Lets callers test errno as they do on POSIX. Several codes fold into one: a file held open by
// another process reads as EACCES, just like a denied one. Codes not listed become EIO.
int ErrnoOf(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOTSUP;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}

// Takes the code as an argument so that callers can read GetLastError before a further call
// overwrites it.
int Failed(DWORD err) {
  errno = ErrnoOf(err);
  return -1;
}

// The descriptor still owns the handle: do not close what this returns.
HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

const bool kDrivePaths = true;

void InitProcess() {
  // Text mode would turn "\n" into "\r\n" on the way out and back on the way in.
  _fmode = _O_BINARY;
  // _fmode covers only files opened later; the three standard streams are already open and need
  // switching one by one.
  for (int fd = 0; fd <= 2; ++fd) ::_setmode(fd, _O_BINARY);
  ::SetConsoleOutputCP(CP_UTF8);
}

// Backslashes become "/", so the rest of the program handles one separator.
std::string FromNative(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

int RenameOver(const char* from, const char* to) {
  const std::wstring wfrom = Wide(from), wto = Wide(to);
  // Another process that reads `to` at this moment holds it open without allowing it to be
  // replaced; such reads are short, so the move is tried again for up to a second.
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    const DWORD err = ::GetLastError();
    // Attempt 100 is the 101st try, after 100 sleeps of 10 ms. Errors other than these two would
    // not pass with time and are returned at once.
    if ((err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) || attempt == 100) {
      return Failed(err);
    }
    ::Sleep(10);
  }
}

// With no flags the move neither replaces an existing entry, which gives EEXIST, nor copies
// between volumes, which gives EXDEV.
int RenameNoReplace(const char* from, const char* to) {
  if (::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0)) return 0;
  return Failed(::GetLastError());
}

// Done as three moves: b steps aside, a takes its name, and the old b takes the name of a. The
// spare name is b plus a suffix, so it lies in the same directory. If that name is taken, the
// first move fails and nothing has changed.
int SwapEntries(const char* a, const char* b) {
  const std::string aside = std::string(b) + ".quindle-swap";
  if (!::MoveFileExW(Wide(b).c_str(), Wide(aside.c_str()).c_str(), 0)) {
    return Failed(::GetLastError());
  }
  if (!::MoveFileExW(Wide(a).c_str(), Wide(b).c_str(), 0)) {
    // Saved before the move that puts b back, which would overwrite the last error.
    const DWORD err = ::GetLastError();
    ::MoveFileExW(Wide(aside.c_str()).c_str(), Wide(b).c_str(), 0);
    return Failed(err);
  }
  if (!::MoveFileExW(Wide(aside.c_str()).c_str(), Wide(a).c_str(), 0)) {
    return Failed(::GetLastError());
  }
  return 0;
}

char* MakeTempDir(char* path_template) {
  std::string name = path_template;
  const size_t at = name.rfind("XXXXXX");
  // The six X must be the very end: "x/tmpXXXXXX" has 11 characters and a match at 5, and 5 + 6 =
  // 11. A search that finds nothing is ruled out first, because npos + 6 would wrap around.
  if (at == std::string::npos || at + 6 != name.size()) {
    errno = EINVAL;
    return nullptr;
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<unsigned long long> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The clock alone repeats within a tick. The counter tells apart calls in this process, and
    // the process id tells apart processes.
    unsigned long long seed = ::GetTickCount64() ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^
                              (static_cast<unsigned long long>(::GetCurrentProcessId()) << 40);
    for (size_t i = 0; i < 6; ++i) {
      // The remainder picks one of the 62 letters and digits; the seed is then divided and stirred
      // for the next place.
      name[at + i] = kLetters[seed % 62];
      seed = seed / 62 * 2862933555777941757ull + 3037000493ull;
    }
    // Creating the directory is itself the test for a free name, so two processes cannot both get
    // it. A taken name leads to another attempt, up to 100.
    if (::CreateDirectoryW(Wide(name.c_str()).c_str(), nullptr)) {
      // The caller's template changes only on success. The name has the same length, so the
      // terminator already there stays valid.
      name.copy(path_template, name.size());
      return path_template;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) {
      errno = ErrnoOf(::GetLastError());
      return nullptr;
    }
  }
  errno = EEXIST;
  return nullptr;
}

int HardLink(const char* from, const char* to) {
  // The Windows call takes the new name first, the other way round from link().
  if (::CreateHardLinkW(Wide(to).c_str(), Wide(from).c_str(), nullptr)) return 0;
  return Failed(::GetLastError());
}

bool IsLink(const std::string& path) {
  // The attributes are those of the entry itself, not of what a link points at.
  const DWORD attributes = ::GetFileAttributesW(Wide(path.c_str()).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

namespace {

// The volume and file index that identify a file, as inode numbers do elsewhere (the C
// library's stat reports none).
std::optional<std::pair<DWORD, unsigned long long>> FileId(const std::string& path) {
  // No access rights are asked for, since identity needs none, and all sharing is allowed so that
  // other users of the file are not disturbed. Without FILE_FLAG_BACKUP_SEMANTICS a directory
  // could not be opened. Links are followed.
  HANDLE h = ::CreateFileW(Wide(path.c_str()).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  if (!ok) return std::nullopt;
  // The index comes in two halves: high 1 and low 5 make 0x100000005.
  return std::pair{
      info.dwVolumeSerialNumber,
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  const auto ia = FileId(a);
  const auto ib = FileId(b);
  // A path that cannot be opened equals nothing, so two missing files are not the same file.
  return ia && ib && *ia == *ib;
}

std::optional<std::string> RealPath(const std::string& path) {
  const std::wstring wide = Wide(path.c_str());
  HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  wchar_t buf[MAX_PATH * 4];
  const DWORD n = ::GetFinalPathNameByHandleW(h, buf, MAX_PATH * 4, FILE_NAME_NORMALIZED);
  ::CloseHandle(h);
  // On success n is the length without the terminator; when the buffer is too small it is the size
  // needed. So n at or above the buffer size means that no path was written.
  if (n == 0 || n >= MAX_PATH * 4) return std::nullopt;
  std::wstring out(buf, n);
  // Windows answers in its extended form: "\\?\C:\x" loses four characters here and ends up as
  // "C:/x".
  if (out.rfind(L"\\\\?\\", 0) == 0) out.erase(0, 4);
  return FromNative(Utf8(out.c_str()));
}

// Works like MakeTempDir, but CREATE_NEW is what refuses a taken name, and the file comes back
// open for reading and writing.
int MakeTempFile(char* path_template) {
  std::string name = path_template;
  const size_t at = name.rfind("XXXXXX");
  if (at == std::string::npos || at + 6 != name.size()) {
    errno = EINVAL;
    return -1;
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<unsigned long long> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long seed = (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
                              ::GetTickCount64() ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    for (size_t i = 0; i < 6; ++i) {
      name[at + i] = kLetters[seed % 62];
      seed = seed / 62 * 2862933555777941757ull + 3037000493ull;
    }
    // Shared for removal and renaming, so the file can be put in place while it is open.
    HANDLE h = ::CreateFileW(Wide(name.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) continue;
      return Failed(err);
    }
    // From here on the descriptor owns the handle, and closing it closes both. Only when this call
    // fails must the handle be closed by hand.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      ::CloseHandle(h);
      return -1;
    }
    name.copy(path_template, name.size());
    return fd;
  }
  errno = EEXIST;
  return -1;
}

bool TryLockFile(int fd) {
  // One byte far past any content, so the lock never stands in the way of reads and writes.
  OVERLAPPED where{};
  where.OffsetHigh = 0x7FFFFFFF;
  // A range beyond the end of the file may be locked, so this works on an empty file too. A lock
  // held elsewhere gives false at once instead of a wait.
  return ::LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &where) != 0;
}

int DupFd(int fd) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), HandleOf(fd), ::GetCurrentProcess(), &copy, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    return Failed(::GetLastError());
  }
  const int out = ::_open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_RDONLY | _O_BINARY);
  // No descriptor took the copy over, so it would leak if left open.
  if (out < 0) ::CloseHandle(copy);
  return out;
}

int MakePipe(int fds[2]) {
  // RunProgram lets its child inherit handles; _O_NOINHERIT keeps both ends of the pipe out of it.
  return ::_pipe(fds, 4096, _O_BINARY | _O_NOINHERIT);
}

namespace {

std::atomic<void (*)()> g_cleanup{nullptr};
// Atomic because the control handler reads it on another thread; -1 means nobody is waiting to be
// woken.
std::atomic<int> g_wake_fd{-1};

BOOL WINAPI CleanupOnCtrl(DWORD) {
  if (auto* cleanup = g_cleanup.load()) cleanup();
  return FALSE;  // the next handler, in the end the default one, ends the process
}

// Windows asks the handler added last first, so while a StopRequests lives this one comes before a
// CleanupOnCtrl added earlier. TRUE ends the search there; FALSE passes the event on.
BOOL WINAPI WakeOnCtrl(DWORD) {
  const int fd = g_wake_fd.load();
  if (fd < 0) return FALSE;
  const char byte = 1;
  ::_write(fd, &byte, 1);
  return TRUE;
}

}  // namespace

void OnTermination(void (*cleanup)()) {
  // The handler is added once, on the first call; later calls only change the function it runs.
  if (g_cleanup.exchange(cleanup) != nullptr) return;
  ::SetConsoleCtrlHandler(CleanupOnCtrl, TRUE);
}

// Console control events arrive on a thread of their own: there is nothing to hold off.
TerminationBlock::TerminationBlock() {}
TerminationBlock::~TerminationBlock() {}

StopRequests::StopRequests(int wake_fd) {
  // Stored before the handler is added, and cleared by the destructor after its removal.
  g_wake_fd = wake_fd;
  ::SetConsoleCtrlHandler(WakeOnCtrl, TRUE);
}

StopRequests::~StopRequests() {
  ::SetConsoleCtrlHandler(WakeOnCtrl, FALSE);
  g_wake_fd = -1;
}

namespace {

// Whether a descriptor can be read without waiting: 1, 0, or -1 with errno.
int Readable(int fd) {
  HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  switch (::GetFileType(h)) {
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      // A pipe whose writer is gone fails here; the read that follows sees its end.
      if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) return 1;
      // Peeking counts the waiting bytes without taking them, so the later read still gets them
      // all.
      return available > 0 ? 1 : 0;
    }
    case FILE_TYPE_CHAR:
      // A console handle is signalled while its input buffer holds unread events; a wait of 0 only
      // asks.
      return ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0 ? 1 : 0;
    default:
      return 1;  // files never make a reader wait
  }
}

}  // namespace

// Looks at both descriptors every 5 ms until one is ready or the time is up. Cancel is looked at
// first and so wins over input. The deadline is tested last, so a timeout of 0 still reports what
// is ready now.
int WaitForInput(int fd, int cancel_fd, int timeout_millis) {
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeout_millis);
  for (;;) {
    if (cancel_fd >= 0) {
      const int c = Readable(cancel_fd);
      if (c < 0) return -1;
      if (c > 0) return static_cast<int>(Ready::kCancel);
    }
    const int r = Readable(fd);
    if (r < 0) return -1;
    if (r > 0) return static_cast<int>(Ready::kInput);
    if (::GetTickCount64() >= deadline) return static_cast<int>(Ready::kTimeout);
    ::Sleep(5);
  }
}

namespace {

// One argument as CreateProcess's command-line parser reads it back.
std::wstring Quoted(const std::string& arg) {
  const std::wstring w = Wide(arg.c_str());
  // An empty argument has to go on as a pair of quotes, or it would vanish from the command line.
  if (!w.empty() && w.find_first_of(L" \t\"") == std::wstring::npos) return w;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : w) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes are special only before a quote, so they are counted until the next character is
    // known. For a\"b the one backslash becomes three, giving "a\\\"b"; in a\b it stays one.
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

HANDLE Inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  // TRUE marks the handle as inheritable; without it the child could not use the handle as a
  // standard stream.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv, const std::string& env,
               const std::string& out_path, const std::string& err_path, int& status,
               bool& started) {
  started = false;
  std::wstring line;
  for (const std::string& a : argv) line += (line.empty() ? L"" : L" ") + Quoted(a);
  // The child's environment: ours with `env` set.
  const size_t eq = env.find('=');
  const std::wstring name = Wide(env.substr(0, eq).c_str());
  // Kept so that our own environment can be restored after the launch. The \x01 marker stands for
  // a lookup that returned no text, and leads to the variable being removed again.
  const std::wstring old_value = [&] {
    wchar_t buf[32768];
    const DWORD n = ::GetEnvironmentVariableW(name.c_str(), buf, 32768);
    return n == 0 ? std::wstring(L"\x01") : std::wstring(buf, n);
  }();
  ::SetEnvironmentVariableW(name.c_str(), Wide(env.substr(eq + 1).c_str()).c_str());
  HANDLE in = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = Inheritable(Wide(out_path.c_str()), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = Inheritable(Wide(err_path.c_str()), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, hence a mutable buffer. The null environment
  // gives the child a copy of ours, which is why the variable is set before this call and restored
  // after it.
  const BOOL ok = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                   nullptr, nullptr, &si, &pi);
  // Read before the restoring and closing below can replace it.
  const DWORD create_error = ::GetLastError();
  ::SetEnvironmentVariableW(name.c_str(), old_value == L"\x01" ? nullptr : old_value.c_str());
  // The child has its own copies by now; ours would only keep the output files open.
  for (HANDLE h : {in, out, err}) {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  if (!ok) return ErrnoOf(create_error);
  started = true;
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hProcess);
  ::CloseHandle(pi.hThread);
  status = static_cast<int>(code);
  return 0;
}

bool IsTerminal(int fd) {
  DWORD mode = 0;
  // The call succeeds only on a console, so files, pipes and NUL all give false.
  return ::GetConsoleMode(HandleOf(fd), &mode) != 0;
}

unsigned UsableCpus() {
  return std::max(1u, std::thread::hardware_concurrency());
}

void NameThread(const char* name) {
  // SetThreadDescription exists from Windows 10 1607 on; older systems go without names.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  // Looked up once, on the first call, and kept for all threads.
  static const auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set != nullptr) set(::GetCurrentThread(), Wide(name).c_str());
}

void* OpenLibrary(const char* const* names, std::string& error) {
  for (; *names != nullptr; ++names) {
    if (HMODULE lib = ::LoadLibraryW(Wide(*names).c_str())) return reinterpret_cast<void*>(lib);
    // Keeps the reason for the first name only. A later name may still load, so the returned
    // pointer decides, not this text.
    if (error.empty()) {
      error =
          std::string(*names) + ": cannot load (error " + std::to_string(::GetLastError()) + ")";
    }
  }
  return nullptr;
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

// Tried in this order by OpenLibrary, which stops at the closing null.
const char* const* CurlLibraryNames() {
  // The names curl's own Windows builds and MSYS2 give the library.
  static const char* const names[] = {"libcurl-x64.dll", "libcurl-4.dll", "libcurl.dll", nullptr};
  return names;
}

const char* CurlInstallHint() {
  return "put libcurl-x64.dll (from curl's Windows download) next to quindle.exe or on PATH to "
         "fetch skills";
}

}  // namespace quindle::platform
