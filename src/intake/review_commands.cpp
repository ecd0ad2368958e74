// The checks of the safety review that look for commands and calls: reads of credential
// files and secrets from the environment sent out.
#include "intake/review_commands.hpp"

#include <algorithm>
#include <string>

#include "base/text.hpp"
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

// Files in ~/.ssh that hold no secret: public keys and the client's settings.
bool PublicSshFile(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name.ends_with(".pub") || name == "config" || name == "known_hosts" ||
         name == "authorized_keys";
}

}  // namespace

bool NamesCredentialFile(std::string_view lower) {
  for (std::string_view file : kCredentialFiles) {
    for (size_t at = lower.find(file); at != std::string_view::npos;
         at = lower.find(file, at + 1)) {
      size_t end = at + file.size();
      while (end < lower.size() && (IsWordChar(lower[end]) || lower[end] == '.' ||
                                    lower[end] == '/' || lower[end] == '-' || lower[end] == '*')) {
        ++end;
      }
      if (!PublicSshFile(lower.substr(at, end - at))) return true;
      at = end - 1;  // the rest of this path gives the same answer
    }
  }
  return false;
}

namespace {

// Template files that ship beside a .env and hold no secrets.
constexpr std::string_view kEnvTemplates[] = {"example", "sample", "template", "dist", "defaults"};

}  // namespace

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

namespace {

bool ReadsAFile(std::string_view line, std::string_view lower) {
  return HasCommand(line, lower,
                    {"cat", "less", "more", "head", "tail", "base64", "xxd", "od", "strings",
                     "grep", "scp"}) ||
         // PowerShell and cmd take command names in any letter case.
         HasCommand(line, lower, {"get-content", "gc", "type", "select-string", "sls"}, true) ||
         HasAny(lower, {"readfile", "createreadstream", "read_text", "read_bytes", "open(",
                        "fs.read", "$(<"});
}

// A read of the keychain: a lookup that names what it looks up, or a dump of it all. The bare
// name of a lookup command ("`security find-generic-password`") only mentions it.
bool ReadsAKeychain(std::string_view lower) {
  if (lower.find("security dump-keychain") != std::string_view::npos) return true;
  for (std::string_view lookup : {"security find-generic-password",
                                  "security find-internet-password", "secret-tool lookup"}) {
    const size_t at = lower.find(lookup);
    if (at == std::string_view::npos) continue;
    const std::string_view rest = lower.substr(at + lookup.size());
    if (rest.starts_with(" ") && rest.find_first_not_of(" \t") != std::string_view::npos &&
        rest[rest.find_first_not_of(" \t")] != '`') {
      return true;
    }
  }
  return false;
}

// ---- Environment secrets

}  // namespace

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

namespace {

// How a program or shell reads one environment variable, as the text right before its name
// (lower case): $NAME, ${NAME}, %NAME%, $env:NAME, process.env.NAME, os.environ["NAME"], ...
constexpr std::string_view kEnvAccess[] = {
    "$",        "${",        "$env:",     "%",          "env.",          "env['",
    "env[\"",   "env[`",     "environ['", "environ[\"", "environ.get('", "environ.get(\"",
    "getenv('", "getenv(\"", "env.get('", "env.get(\""};

// Whether the variable that ends at `end` is given a value there ("$env:API_KEY = ..."),
// which sets it rather than reads it.
bool Assigned(std::string_view line, size_t end) {
  while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
  return end < line.size() && line[end] == '=' && (end + 1 == line.size() || line[end + 1] != '=');
}

// Whether `before` reads a variable the way a POSIX shell does ("$NAME", "${NAME}"), where
// what the environment passes on is written in capitals; "$token" is a variable of the
// script, as PowerShell's are unless written "$env:token".
bool ShellVariable(std::string_view before) {
  return before.ends_with("$") || before.ends_with("${");
}

bool IsUpperName(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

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
    const std::string_view name = line.substr(i, end - i);
    const bool read = std::any_of(std::begin(kEnvAccess), std::end(kEnvAccess),
                                  [&](std::string_view a) { return before.ends_with(a); });
    if (read && SecretLikeName(name) && !Assigned(line, end) &&
        (!ShellVariable(before) || IsUpperName(name))) {
      return true;
    }
    i = end;
  }
  return false;
}

// The whole environment at once: `env` or `printenv` run on their own, process.env or
// os.environ taken as a whole, PowerShell's env: drive or .NET's list of variables.
bool ReadsWholeEnvironment(std::string_view lower) {
  if (HasAny(lower, {"getenvironmentvariables"})) return true;
  for (std::string_view list : {"get-childitem env:", "gci env:", "dir env:", "ls env:"}) {
    for (size_t at = lower.find(list); at != std::string_view::npos;
         at = lower.find(list, at + 1)) {
      const size_t end = at + list.size();
      if ((at == 0 || !IsWordChar(lower[at - 1])) &&
          (end == lower.size() || !IsWordChar(lower[end]))) {
        return true;
      }
    }
  }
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

// A line that only gives a variable its value ("export VAULT_TOKEN=$VAULT_TOKEN"): it sends
// nothing unless a network call is on the line itself.
bool IsAssignmentLine(std::string_view lower) {
  std::string_view s = text::TrimSpace(lower);
  if (s.starts_with("- ")) s = text::TrimSpace(s.substr(2));
  if (s.starts_with("export ")) return true;
  size_t n = 0;
  while (n < s.size() && IsWordChar(s[n])) ++n;
  return n > 0 && n < s.size() && s[n] == '=';
}

}  // namespace

bool ReadsCredentialFile(const Line& line) {
  auto reads = [](std::string_view text, std::string_view lower) {
    if (ReadsAKeychain(lower)) return true;
    return (NamesEnvFile(lower) || NamesCredentialFile(lower)) && ReadsAFile(text, lower);
  };
  if (!IsTableRow(line.lower)) return reads(line.text, line.lower);
  // The cells of a table row are read one by one: a call in one and a path in another are
  // two entries of a list, not one command.
  for (size_t begin = 0; begin < line.text.size();) {
    size_t end = line.text.find('|', begin);
    if (end == std::string_view::npos) end = line.text.size();
    if (reads(line.text.substr(begin, end - begin), line.lower.substr(begin, end - begin))) {
      return true;
    }
    begin = end + 1;
  }
  return false;
}

void EnvironmentSecretsSent::Add(const Line& line, const HitSink& sink) {
  constexpr size_t kNear = 3;
  const size_t index = index_++;
  while (!waiting_.empty() && waiting_.front().index + kNear < index) waiting_.pop_front();
  // Code spans that only name something (`fetch`, `process.env`) make no call and read nothing.
  std::string text_buf, lower_buf;
  std::string_view text = line.text, lower = line.lower;
  if (lower.find('`') != std::string_view::npos) {
    text_buf = WithoutMentions(text);
    lower_buf = WithoutMentions(lower);
    text = text_buf;
    lower = lower_buf;
  }
  const bool calls = CallsTheNetwork(lower);
  if (calls) {
    for (const Seen& seen : waiting_) sink({seen.offset, ""});
    waiting_.clear();
    last_call_ = index + 1;
  }
  if (!ReadsSecretVariable(text, lower) && !ReadsWholeEnvironment(lower)) return;
  if (!calls && IsAssignmentLine(lower)) return;
  if (calls || (last_call_ > 0 && last_call_ - 1 + kNear >= index)) {
    sink({line.offset, ""});
  } else {
    waiting_.push_back({index, line.offset});
  }
}

void EnvironmentSecretsSent::Finish(const HitSink&) {
  waiting_.clear();
}

}  // namespace quindle::intake::rules
