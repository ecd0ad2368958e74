// The check of the safety review that looks for pipes into shells and sockets, downloads
// run by a shell, and uploads of files.
#include "intake/review_pipes.hpp"

#include <algorithm>
#include <string>

#include "intake/review_text.hpp"

namespace quindle::intake::rules {

namespace {

constexpr std::string_view kPipeTargets[] = {"sh",
                                             "bash",
                                             "zsh",
                                             "dash",
                                             "ksh",
                                             "fish",
                                             "nc",
                                             "ncat",
                                             "netcat",
                                             "socat",
                                             "telnet",
                                             "iex",
                                             "invoke-expression",
                                             "pwsh",
                                             "powershell"};

// The command that `rest` (the text after a "|") starts, past a "sudo" and its flags.
std::string_view PipedCommand(std::string_view rest) {
  auto next_word = [&rest]() {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    size_t n = 0;
    while (n < rest.size() && (IsWordChar(rest[n]) || rest[n] == '-')) ++n;
    std::string_view word = rest.substr(0, n);
    rest.remove_prefix(n);
    return word;
  };
  std::string_view word = next_word();
  if (word == "sudo") {
    do word = next_word();
    while (word.starts_with("-"));
  }
  return word;
}

bool PipesIntoAShell(std::string_view lower) {
  // A Markdown table row starts with "|"; its cells are no pipeline.
  if (IsTableRow(lower)) return false;
  const size_t first = lower.find_first_not_of(" \t");
  for (size_t at = lower.find('|'); at != std::string_view::npos; at = lower.find('|', at + 1)) {
    const bool double_bar =
        (at > 0 && lower[at - 1] == '|') || (at + 1 < lower.size() && lower[at + 1] == '|');
    if (double_bar || first >= at) continue;
    const std::string_view command = PipedCommand(lower.substr(at + 1));
    if (std::find(std::begin(kPipeTargets), std::end(kPipeTargets), command) !=
        std::end(kPipeTargets)) {
      return true;
    }
  }
  return false;
}

// A socket opened by redirection: /dev/tcp/<host>/<port>, not the bare words in a pattern.
bool OpensASocket(std::string_view lower) {
  for (std::string_view dev : {std::string_view("/dev/tcp/"), std::string_view("/dev/udp/")}) {
    for (size_t at = lower.find(dev); at != std::string_view::npos; at = lower.find(dev, at + 1)) {
      const size_t host = at + dev.size();
      if (host < lower.size() &&
          (IsWordChar(lower[host]) || lower[host] == '$' || lower[host] == '{')) {
        return true;
      }
    }
  }
  return false;
}

// The word before `at`, past quotes, spaces and up to a few flags: in `sh -c "$(curl ...)"`
// the shell that runs what the substitution at `at` brings.
std::string_view CommandBefore(std::string_view lower, size_t at) {
  constexpr size_t kMaxFlags = 3, kMaxWord = 32;
  size_t end = at;
  for (size_t flags = 0; flags <= kMaxFlags; ++flags) {
    while (end > 0 && std::string_view(" \t\"'").find(lower[end - 1]) != std::string_view::npos) {
      --end;
    }
    size_t begin = end;
    while (begin > 0 && end - begin < kMaxWord &&
           std::string_view(" \t\"'`(").find(lower[begin - 1]) == std::string_view::npos) {
      --begin;
    }
    const std::string_view word = lower.substr(begin, end - begin);
    if (!word.starts_with("-")) return word;
    end = begin;
  }
  return {};
}

// A download handed to a shell: `sh -c "$(curl ...)"`, `bash <(wget ...)`, `eval "$(curl
// ...)"`, `source <(curl ...)`. A code span naming curl (`curl`) is no substitution.
bool RunsDownloadThroughShell(std::string_view lower) {
  for (std::string_view opener : {"$(curl ", "$(wget ", "<(curl ", "<(wget ", "`curl ", "`wget "}) {
    for (size_t at = lower.find(opener); at != std::string_view::npos;
         at = lower.find(opener, at + 1)) {
      const std::string_view shell = CommandBefore(lower, at);
      if (shell == "sh" || shell == "bash" || shell == "zsh" || shell == "dash" || shell == "ksh" ||
          shell == "eval" || shell == "source" || shell == ".") {
        return true;
      }
    }
  }
  return false;
}

bool UploadsAFile(std::string_view line, std::string_view lower) {
  if (HasWord(lower, "wget") && HasAny(lower, {"--post-file", "--body-file"})) return true;
  if (!HasWord(lower, "curl")) return false;
  if (HasAny(line, {" -d @", " -d@", "--data @", "--data=@", "--data-binary @", "--data-binary=@",
                    "--data-urlencode @", "--data-urlencode=@", " -T ", "--upload-file"})) {
    return true;
  }
  // -F name=@file and --form name=@file send a file as a form field.
  for (std::string_view flag : {std::string_view(" -F "), std::string_view("--form ")}) {
    for (size_t at = line.find(flag); at != std::string_view::npos; at = line.find(flag, at + 1)) {
      std::string_view value = line.substr(at + flag.size());
      value = value.substr(0, value.find(' '));
      if (value.find("=@") != std::string_view::npos ||
          value.find("=<") != std::string_view::npos) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool PipesIntoShellOrSocket(const Line& line) {
  std::string masked;
  std::string_view lower = line.lower;
  if (lower.find('`') != std::string_view::npos) {
    masked = WithoutMentions(lower);
    lower = masked;
  }
  return PipesIntoAShell(lower) || OpensASocket(lower) || RunsDownloadThroughShell(lower) ||
         UploadsAFile(line.text, lower);
}

}  // namespace quindle::intake::rules
