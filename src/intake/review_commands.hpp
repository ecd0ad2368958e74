#pragma once

#include <cstddef>
#include <deque>
#include <string_view>

#include "intake/review_rules.hpp"
#include "intake/review_text.hpp"

// The checks of the safety review that look at commands: credential files read and secrets
// from the environment sent, with the names they share with the other checks.
namespace quindle::intake::rules {

// A line that reads a credential file (~/.ssh, a private key, .npmrc, ~/.aws/credentials,
// .env, .netrc, ...) with a reading command or call, or reads a keychain. A mere mention,
// public keys, and template files such as ".env.example" are not.
bool ReadsCredentialFile(const Line& line);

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

// What the checks share: whether the lower-case text names a credential file (one that is
// not a public key such as "~/.ssh/id_ed25519.pub" or ssh's settings "~/.ssh/config"), names
// a .env file (".env" as a file name of its own, not "process.env", alone or with a suffix
// such as ".local" but not a template such as ".env.example"), and whether a variable name
// reads like a secret (NPM_TOKEN, AWS_SECRET_ACCESS_KEY, DB_PASSWORD).
bool NamesCredentialFile(std::string_view lower);
bool NamesEnvFile(std::string_view lower);
bool SecretLikeName(std::string_view name);

}  // namespace quindle::intake::rules
