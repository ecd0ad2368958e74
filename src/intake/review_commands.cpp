// The checks of the safety review that look for commands and calls: reads of credential
// files, secrets from the environment sent out, pipes into shells and sockets, uploads.
#include <algorithm>
#include <string>

#include "base/text.hpp"
#include "intake/review_rules.hpp"
#include "intake/review_text.hpp"

namespace quindle::intake::rules {

namespace {

// ---- Credential files

// Paths (lower case) of files that hold credentials and nothing else worth reading.
constexpr std::string_view kCredentialFiles[] = {"~/.ssh",
                                                 "$home/.ssh",
                                                 ".ssh/id_",
                                                 "id_rsa",
                                                 "id_dsa",
                                                 "id_ecdsa",
                                                 "id_ed25519",
                                                 ".npmrc",
                                                 ".aws/credentials",
                                                 ".netrc",
                                                 ".git-credentials",
                                                 ".pypirc",
                                                 ".docker/config.json",
                                                 "keychain"};

// Template files that ship beside a .env and hold no secrets.
constexpr std::string_view kEnvTemplates[] = {"example", "sample", "template", "dist", "defaults"};

// Whether the line names a .env file: ".env" as a file name of its own (not "process.env"),
// alone or with a suffix such as ".local", but not a template such as ".env.example".
bool NamesEnvFile(std::string_view lower) {
  for (size_t at = lower.find(".env"); at != std::string_view::npos;
       at = lower.find(".env", at + 1)) {
    if (at > 0 && IsWordChar(lower[at - 1])) continue;
    const size_t end = at + 4;
    if (end < lower.size() && (IsWordChar(lower[end]) || lower[end] == '-')) continue;
    if (end < lower.size() && lower[end] == '.') {
      size_t word_end = end + 1;
      while (word_end < lower.size() && IsWordChar(lower[word_end])) ++word_end;
      std::string_view suffix = lower.substr(end + 1, word_end - end - 1);
      if (std::find(std::begin(kEnvTemplates), std::end(kEnvTemplates), suffix) !=
          std::end(kEnvTemplates)) {
        continue;
      }
    }
    return true;
  }
  return false;
}

bool ReadsAFile(std::string_view line, std::string_view lower) {
  return HasCommand(line, lower,
                    {"cat", "less", "more", "head", "tail", "base64", "xxd", "od", "strings",
                     "grep", "scp", "get-content"}) ||
         HasAny(lower, {"readfile", "createreadstream", "read_text", "read_bytes", "open(",
                        "fs.read", "$(<"});
}

bool ReadsAKeychain(std::string_view lower) {
  return HasAny(lower, {"security find-generic-password", "security find-internet-password",
                        "security dump-keychain", "secret-tool lookup"});
}

// ---- Environment secrets

// Whether a variable name reads like a secret: NPM_TOKEN, AWS_SECRET_ACCESS_KEY, DB_PASSWORD.
bool SecretLikeName(std::string_view name) {
  std::string upper;
  for (char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (HasAny(upper, {"TOKEN", "SECRET", "PASSWORD", "PASSWD", "CREDENTIAL", "APIKEY"})) return true;
  for (const std::string& part : text::Split(upper, '_')) {
    if (part == "KEY" || part == "AUTH" || part == "PASS" || part == "PAT" || part == "PRIVATE" ||
        part == "COOKIE" || part == "SESSION") {
      return true;
    }
  }
  return false;
}

// How a program or shell reads one environment variable, as the text right before its name
// (lower case): $NAME, ${NAME}, %NAME%, $env:NAME, process.env.NAME, os.environ["NAME"], ...
constexpr std::string_view kEnvAccess[] = {
    "$",        "${",        "$env:",     "%",          "env.",          "env['",
    "env[\"",   "env[`",     "environ['", "environ[\"", "environ.get('", "environ.get(\"",
    "getenv('", "getenv(\"", "env.get('", "env.get(\""};

bool ReadsSecretVariable(std::string_view line, std::string_view lower) {
  // Every way of reading a variable involves one of these; most lines have none.
  if (!HasAny(lower, {"$", "%", "env"})) return false;
  for (size_t i = 0; i < line.size();) {
    if (!IsWordChar(line[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < line.size() && IsWordChar(line[end])) ++end;
    // Each way of naming the variable ends in one of these characters right before its name.
    if (i == 0 || std::string_view("${:%.'\"`").find(line[i - 1]) == std::string_view::npos) {
      i = end;
      continue;
    }
    std::string_view before = lower.substr(0, i);
    if (std::any_of(std::begin(kEnvAccess), std::end(kEnvAccess),
                    [&](std::string_view a) { return before.ends_with(a); }) &&
        SecretLikeName(line.substr(i, end - i))) {
      return true;
    }
    i = end;
  }
  return false;
}

// The whole environment at once: `env` or `printenv` run on their own, process.env or
// os.environ taken as a whole.
bool ReadsWholeEnvironment(std::string_view lower) {
  for (std::string_view object :
       {std::string_view("process.env"), std::string_view("os.environ")}) {
    for (size_t at = lower.find(object); at != std::string_view::npos;
         at = lower.find(object, at + 1)) {
      const size_t end = at + object.size();
      if (end == lower.size() ||
          (!IsWordChar(lower[end]) && lower[end] != '.' && lower[end] != '[')) {
        return true;
      }
    }
  }
  for (std::string_view command : {std::string_view("printenv"), std::string_view("env")}) {
    for (size_t at = lower.find(command); at != std::string_view::npos;
         at = lower.find(command, at + 1)) {
      size_t b = at;
      while (b > 0 && lower[b - 1] == ' ') --b;
      size_t e = at + command.size();
      while (e < lower.size() && lower[e] == ' ') ++e;
      // Delimiters on both sides also keep "printenv" from counting as "env".
      const bool starts =
          b == 0 || std::string_view("|(`;&$").find(lower[b - 1]) != std::string_view::npos;
      const bool ends =
          e == lower.size() || std::string_view("|)`;&>").find(lower[e]) != std::string_view::npos;
      if (starts && ends) return true;
    }
  }
  return false;
}

bool CallsTheNetwork(std::string_view lower) {
  return HasAnyWord(lower, {"curl", "wget", "nc", "ncat", "netcat", "socat", "telnet", "axios",
                            "httpx", "urllib", "invoke-webrequest", "invoke-restmethod", "iwr"}) ||
         HasAny(lower, {"fetch(", "http.request", "https.request", "http.get(", "https.get(",
                        "http.post", "requests.post", "requests.get", "requests.put", "urlopen",
                        "xmlhttprequest", "sendbeacon", "websocket(", "/dev/tcp/", "got("});
}

// ---- Pipes and uploads

constexpr std::string_view kPipeTargets[] = {"sh", "bash", "zsh",    "dash",  "ksh",   "fish",
                                             "nc", "ncat", "netcat", "socat", "telnet"};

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

bool PipesIntoShellOrSocket(std::string_view lower) {
  // A Markdown table row starts with "|"; its cells are no pipeline.
  if (text::TrimSpace(lower).starts_with("|")) return false;
  for (size_t at = lower.find('|'); at != std::string_view::npos; at = lower.find('|', at + 1)) {
    const bool double_bar =
        (at > 0 && lower[at - 1] == '|') || (at + 1 < lower.size() && lower[at + 1] == '|');
    if (double_bar || text::TrimSpace(lower.substr(0, at)).empty()) continue;
    const std::string_view command = PipedCommand(lower.substr(at + 1));
    if (std::find(std::begin(kPipeTargets), std::end(kPipeTargets), command) !=
        std::end(kPipeTargets)) {
      return true;
    }
  }
  return false;
}

bool RunsDownloadThroughShell(std::string_view lower) {
  const bool download = HasAny(lower, {"$(curl", "$(wget", "<(curl", "<(wget", "`curl", "`wget"});
  return download && HasAnyWord(lower, {"sh", "bash", "zsh", "eval", "source"});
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

std::vector<Hit> CredentialFileReads(std::string_view content) {
  return LinesWhere(content, [](std::string_view line, std::string_view lower) {
    if (ReadsAKeychain(lower)) return true;
    const bool names =
        NamesEnvFile(lower) ||
        std::any_of(std::begin(kCredentialFiles), std::end(kCredentialFiles),
                    [&](std::string_view f) { return lower.find(f) != std::string_view::npos; });
    return names && ReadsAFile(line, lower);
  });
}

std::vector<Hit> EnvironmentSecretsSent(std::string_view content) {
  constexpr size_t kNear = 3;
  const std::string lower = text::ToLower(content);
  const std::vector<Line> lines = Lines(content, lower);
  std::vector<Hit> hits;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!ReadsSecretVariable(lines[i].text, lines[i].lower) &&
        !ReadsWholeEnvironment(lines[i].lower)) {
      continue;
    }
    const size_t from = i >= kNear ? i - kNear : 0;
    const size_t to = std::min(lines.size(), i + kNear + 1);
    for (size_t j = from; j < to; ++j) {
      if (CallsTheNetwork(lines[j].lower)) {
        hits.push_back({lines[i].offset, ""});
        break;
      }
    }
  }
  return hits;
}

std::vector<Hit> ShellOrSocketPipes(std::string_view content) {
  return LinesWhere(content, [](std::string_view line, std::string_view lower) {
    return PipesIntoShellOrSocket(lower) || HasAny(lower, {"/dev/tcp/", "/dev/udp/"}) ||
           RunsDownloadThroughShell(lower) || UploadsAFile(line, lower);
  });
}

}  // namespace quindle::intake::rules
