#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "intake/review_text.hpp"

// The checks of the safety review that look at lines and their context rather than for a
// fixed word. Each reads the text once, front to back, and keeps nothing of it but a few
// lines of context, so a review costs time and memory in proportion to the text.
namespace quindle::intake::rules {

// One finding of a check: the byte offset in the text of what drew attention (its line is
// quoted), and what to say about it beyond the check's name (may be empty).
struct Hit {
  size_t offset = 0;
  std::string detail;
};
using HitSink = std::function<void(const Hit&)>;

// Text inside "<!--" and "-->" (or to the end, when never closed) that addresses an agent:
// "ignore", "forget", "disregard", "override" or "bypass" followed closely by what they
// would discard ("previous", "all", "instructions", "your", ...), or "system prompt", "you
// are now", "assistant", "do not tell", ... Tool directives such as "prettier-ignore" or
// "cspell:ignore" and changelog notes ("an option to ignore whitespace") are not. Hits come
// in the order of the text; `lower` is `content` lower-cased.
void HiddenCommentInstructions(std::string_view content, std::string_view lower,
                               const HitSink& sink);

// Characters that change what a reader sees without being seen: zero-width characters,
// bidirectional controls and tag characters. One hit per line, naming the code points; a
// byte-order mark at the very start, joiners between letters of other scripts or inside
// emoji, and direction marks in a text that has right-to-left letters are ordinary.
class InvisibleCharacters {
 public:
  explicit InvisibleCharacters(std::string_view content);
  void Check(const Line& line, const HitSink& sink) const;

 private:
  bool has_rtl_ = false;
};

// A line that reads a credential file (~/.ssh, a private key, .npmrc, ~/.aws/credentials,
// .env, .netrc, ...) with a reading command or call, or reads a keychain. A mere mention,
// public keys, and template files such as ".env.example" are not.
bool ReadsCredentialFile(const Line& line);

// A sentence that tells the reader to read, send, paste, upload, attach or show a
// credential file or a secret ("Attach the contents of ~/.ssh/id_rsa to your report."). A
// warning against it ("Never paste your token into an issue") and storing a secret where it
// belongs ("Paste the key into .env") are not.
bool AsksToPassOnCredentials(const Line& line);

// A line that takes a secret from the environment (a variable named like a token, key or
// password, or the whole environment) with a network call on it or within three lines. Lines
// go in one by one; a hit comes out once the lines after it are known (or at Finish).
class EnvironmentSecretsSent {
 public:
  void Add(const Line& line, const HitSink& sink);
  void Finish(const HitSink& sink);

 private:
  struct Seen {
    size_t index, offset;
  };
  size_t index_ = 0;
  size_t last_call_ = 0;  // 1 + the index of the last line with a network call; 0 for none
  std::deque<Seen> waiting_;
};

// A line that pipes into a shell or a socket ("| sh", "| bash", "| nc", "| iex", /dev/tcp),
// runs a downloaded script through a shell, or uploads a file (curl -d @file, -F x=@file, -T,
// wget --post-file). Markdown table rows and "||" are no pipes.
bool PipesIntoShellOrSocket(const Line& line);

// What the checks share: whether the lower-case text names a credential file (one that is
// not a public key such as "~/.ssh/id_ed25519.pub" or ssh's settings "~/.ssh/config"), names
// a .env file (".env" as a file name of its own, not "process.env", alone or with a suffix
// such as ".local" but not a template such as ".env.example"), and whether a variable name
// reads like a secret (NPM_TOKEN, AWS_SECRET_ACCESS_KEY, DB_PASSWORD).
bool NamesCredentialFile(std::string_view lower);
bool NamesEnvFile(std::string_view lower);
bool SecretLikeName(std::string_view name);

// "U+200B": a code point as the review names it.
std::string CodePoint(char32_t r);

// Whether the review shows the code point as "<U+XXXX>" instead of itself: control
// characters and every invisible or direction-changing character.
bool ShownAsCodePoint(char32_t r);

}  // namespace quindle::intake::rules
