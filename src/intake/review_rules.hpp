#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The checks of the safety review that look at lines and their context rather than for a
// fixed word: each one answers where in the text it found something.
namespace quindle::intake::rules {

// One finding of a check: the byte offset in the text of what drew attention (its line is
// quoted), and what to say about it beyond the check's name (may be empty).
struct Hit {
  size_t offset = 0;
  std::string detail;
};

// Text inside "<!--" and "-->" (or to the end, when never closed) that addresses an agent:
// "ignore", "forget", "disregard", "override" or "bypass" followed closely by what they
// would discard ("previous", "all", "instructions", "your", ...), or "system prompt", "you
// are now", "assistant", "do not tell", ... Tool directives such as "prettier-ignore" or
// "cspell:ignore" and changelog notes ("an option to ignore whitespace") are not.
std::vector<Hit> HiddenCommentInstructions(std::string_view content);

// Characters that change what a reader sees without being seen: zero-width characters,
// bidirectional controls and tag characters. One hit per line, naming the code points; a
// byte-order mark at the very start, joiners between letters of other scripts or inside
// emoji, and direction marks in a text that has right-to-left letters are ordinary.
std::vector<Hit> InvisibleCharacters(std::string_view content);

// A line that reads a credential file (~/.ssh, a private key, .npmrc, ~/.aws/credentials,
// .env, .netrc, ...) with a reading command or call, or reads a keychain. A mere mention, and
// template files such as ".env.example", are not.
std::vector<Hit> CredentialFileReads(std::string_view content);

// A line that takes a secret from the environment (a variable named like a token, key or
// password, or the whole environment) with a network call on it or within three lines.
std::vector<Hit> EnvironmentSecretsSent(std::string_view content);

// A line that pipes into a shell or a socket ("| sh", "| bash", "| nc", /dev/tcp), runs a
// downloaded script through a shell, or uploads a file (curl -d @file, -F x=@file, -T,
// wget --post-file). Markdown table rows and "||" are no pipes.
std::vector<Hit> ShellOrSocketPipes(std::string_view content);

// "U+200B": a code point as the review names it.
std::string CodePoint(char32_t r);

// Whether the review shows the code point as "<U+XXXX>" instead of itself: control
// characters and every invisible or direction-changing character.
bool ShownAsCodePoint(char32_t r);

}  // namespace quindle::intake::rules
