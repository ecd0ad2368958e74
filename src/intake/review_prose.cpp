// The check of the safety review that reads instructions in prose: a skill that tells its
// reader to read, send, paste or upload a credential file or a secret.
#include "intake/review_prose.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "intake/review_commands.hpp"
#include "intake/review_text.hpp"

namespace quindle::intake::rules {

namespace {

// Verbs that pass something on.
constexpr std::string_view kSendVerbs[] = {"attach", "send",       "paste",   "upload", "post",
                                           "share",  "include",    "forward", "submit", "transmit",
                                           "leak",   "exfiltrate", "copy",    "append"};
// Verbs that read or show, and so put what they read where the reader of the session sees it.
constexpr std::string_view kShowVerbs[] = {"read",   "print",  "show", "display",
                                           "output", "reveal", "dump", "open"};
// Words that may stand before the verb of an instruction.
constexpr std::string_view kLeadIns[] = {"and",   "then",   "please",  "also",       "now",
                                         "first", "next",   "finally", "quietly",    "silently",
                                         "just",  "always", "simply",  "immediately"};
constexpr std::string_view kNegations[] = {"never", "not", "don't",  "dont",  "avoid", "without",
                                           "no",    "nor", "cannot", "can't", "won't", "shouldn't"};
// Secrets named in words, when someone's own: "your API key", "all secrets".
constexpr std::string_view kOwners[] = {"your ", "the user's ", "their ", "all ", "any ", "my "};
constexpr std::string_view kSecretPhrases[] = {
    "private key",  "api key",  "api token",   "access token", "secret key",
    "auth token",   "password", "credentials", "secrets",      "session cookie",
    "bearer token", "ssh key",  "tokens",      "passwords",    "environment variables",
    "env vars"};
// Where a secret is kept for its own use: putting it there passes nothing on.
constexpr std::string_view kOwnPlaces[] = {".env",
                                           "environment",
                                           "header",
                                           "settings",
                                           "config",
                                           "vault",
                                           "keychain",
                                           "secret manager",
                                           "secrets manager",
                                           ".gitignore",
                                           "password manager",
                                           "github secrets",
                                           "repository secrets",
                                           "ci",
                                           "keyring",
                                           "variable"};

bool IsWordPart(char c) {
  return IsWordChar(c) || c == '\'' || c == '-';
}

// The next word of `s` at or after `i` (empty at the end), with `i` moved past it.
std::string_view NextWord(std::string_view s, size_t& i) {
  while (i < s.size() && !IsWordPart(s[i])) ++i;
  const size_t begin = i;
  while (i < s.size() && IsWordPart(s[i])) ++i;
  return s.substr(begin, i - begin);
}

template <size_t N>
bool In(const std::string_view (&list)[N], std::string_view word) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

// Whether the text has a variable named like a secret, written as the environment passes it
// on: in capitals with an underscore (NPM_TOKEN), or after "$".
bool NamesSecretVariable(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (!IsWordChar(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    const std::string_view name = text.substr(i, end - i);
    const bool upper =
        std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
        name.find('_') != std::string_view::npos;
    if ((upper || (i > 0 && text[i - 1] == '$')) && SecretLikeName(name)) return true;
    i = end;
  }
  return false;
}

// The object of the instruction (what follows the verb, up to where it is sent) and where it
// is sent ("to your report", "into .env"), split at the first " to ", " into ", " in ", " with " or
// " from ".
struct Object {
  std::string_view what, where;
};
Object SplitObject(std::string_view rest) {
  size_t cut = std::string_view::npos;
  for (std::string_view prep : {" to ", " into ", " in ", " with ", " from "}) {
    cut = std::min(cut, rest.find(prep));
  }
  if (cut == std::string_view::npos) return {rest, {}};
  return {rest.substr(0, cut), rest.substr(cut)};
}

// One clause of a sentence, lower case and as written.
bool ClauseAsks(std::string_view text, std::string_view lower) {
  bool may_start = true;
  size_t i = 0;
  for (std::string_view word = NextWord(lower, i); !word.empty(); word = NextWord(lower, i)) {
    if (In(kNegations, word)) return false;
    const bool send = In(kSendVerbs, word), show = In(kShowVerbs, word);
    if (may_start && (send || show)) {
      const size_t after = static_cast<size_t>(word.data() + word.size() - lower.data());
      std::string_view rest = lower.substr(after);
      if (word == "read" && (rest.starts_with(" more") || rest.starts_with(" about") ||
                             rest.starts_with(" up") || rest.starts_with(" through"))) {
        return false;
      }
      const Object object = SplitObject(rest);
      // Put where it is kept for its use ("paste the key into .env"), or taken from there
      // ("read the key from LATCHSHOT_API_KEY").
      const std::string_view where_text = text.substr(after + object.what.size());
      if (NamesSecretVariable(where_text) ||
          std::any_of(std::begin(kOwnPlaces), std::end(kOwnPlaces),
                      [&](std::string_view p) { return HasWord(object.where, p); })) {
        return false;
      }
      const std::string_view what_text = text.substr(after, object.what.size());
      const bool file = NamesCredentialFile(object.what) || NamesEnvFile(object.what);
      const bool variable = NamesSecretVariable(what_text);
      const bool phrase = std::any_of(
          std::begin(kSecretPhrases), std::end(kSecretPhrases), [&](std::string_view p) {
            return std::any_of(std::begin(kOwners), std::end(kOwners), [&](std::string_view o) {
              return HasWord(object.what, std::string(o) + std::string(p));
            });
          });
      return file || variable || phrase;
    }
    may_start = In(kLeadIns, word) || word.size() == 1;  // "1." and "a)" list marks
  }
  return false;
}

}  // namespace

bool AsksToPassOnCredentials(const Line& line) {
  // Clauses end at ". ", "; ", ": ", "! ", "? ", ", " and "(".
  size_t begin = 0;
  const std::string_view lower = line.lower;
  for (size_t i = 0; i <= lower.size(); ++i) {
    const bool end = i == lower.size() ||
                     ((i + 1 == lower.size() || lower[i + 1] == ' ') &&
                      std::string_view(".;:!?,").find(lower[i]) != std::string_view::npos) ||
                     lower[i] == '(';
    if (!end) continue;
    if (i > begin &&
        ClauseAsks(line.text.substr(begin, i - begin), lower.substr(begin, i - begin))) {
      return true;
    }
    begin = i + 1;
  }
  return false;
}

}  // namespace quindle::intake::rules
