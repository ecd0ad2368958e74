#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "registry/registry.hpp"

// The byte stream behind Registry::Signature, exposed so tests can check its framing.
namespace quindle::registry {

// Appends one field: its length in bytes in decimal, ":", the bytes, ";".
void SignatureWriteField(std::string& buffer, std::string_view value);

// Feeds the signature's input to `sink` in pieces: the five sections "skills;", "topics;",
// "tags;", "scopes;", "tests;", each followed by its records' fields. Reads in one snapshot;
// the first database error ends it.
Result<void> WriteSignatureStream(Registry& registry,
                                  const std::function<void(std::string_view)>& sink);

// SHA-256 of `data` as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view data);

// 64 lower-case hex digits of SHA-256 over the registry's content, independent of row ids,
// insertion order and indexing times.
Result<std::string> Signature(Registry& registry);

}  // namespace quindle::registry
