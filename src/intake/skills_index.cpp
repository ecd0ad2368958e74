/*
 * Turns the address of a site's skills index, and the documents downloaded from it, into checked
 * skill folders; the downloading itself is left to the caller. The caller splits the address,
 * fetches the index, gets entries from ParseIndex, then fetches each entry's artifact and hands
 * the bytes to ArtifactFolder. Nothing is kept between these calls, as an IndexEntry carries the
 * resolved address and the digest from one step to the next. ParseIndex therefore needs the
 * address the index was fetched from, or relative addresses would resolve to the wrong place.
 */
#include "intake/skills_index.hpp"

#include "base/json.hpp"
#include "base/text.hpp"
#include "intake/address.hpp"
#include "intake/archive.hpp"
#include "intake/lock.hpp"

namespace quindle::intake {

namespace {

constexpr std::string_view kWellKnown = "/.well-known/agent-skills";

std::string_view WithoutFragment(std::string_view address) {
  // Without a '#', find gives npos and substr takes the whole address.
  return address.substr(0, address.find('#'));
}

// The end of "scheme://authority", or npos.
size_t AuthorityEnd(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string_view::npos;
  const size_t slash = url.find('/', scheme + 3);
  return slash == std::string_view::npos ? url.size() : slash;
}

// A missing key gives an empty string, not an error, so the caller decides which fields are
// required. The loop does not stop at a match: of two members with the same key, the last counts.
Result<std::string> Field(const json::Node& obj, std::string_view key) {
  std::string out;
  const json::Node* n = nullptr;
  for (const auto& [k, v] : obj.members) {
    if (k == key) n = &v;
  }
  if (n == nullptr) return out;
  if (auto r = json::ReadString(*n, key, out); !r) return Forward(r);
  return out;
}

bool IsDigest(std::string_view d) {
  // 7 is the length of "sha256:" and 64 the number of hex digits in the hash. Capital digits are
  // refused because CheckDigest compares digests as plain text, which needs a single spelling.
  if (!d.starts_with("sha256:") || d.size() != 7 + 64) return false;
  for (char c : d.substr(7)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

bool IsIndexAddress(std::string_view address) {
  std::string_view url = WithoutFragment(address);
  if (url.find("://") == std::string_view::npos) return false;
  // The query goes after the fragment and before the suffix tests, which need the path at the very
  // end: ".../agent-skills/index.json?v=1#pdf" shrinks step by step to ".../agent-skills".
  url = url.substr(0, url.find('?'));
  if (url.ends_with("/index.json")) url.remove_suffix(std::string_view("/index.json").size());
  while (url.ends_with("/")) url.remove_suffix(1);
  return url.ends_with(kWellKnown);
}

void SplitIndexAddress(std::string_view address, std::string& index_url, std::string& skill) {
  const size_t hash = address.find('#');
  // A '#' with nothing after it gives the same empty skill as no '#', meaning all of them.
  skill = hash == std::string_view::npos ? "" : std::string(address.substr(hash + 1));
  std::string url(WithoutFragment(address));
  if (!url.ends_with("/index.json")) {
    while (url.ends_with("/")) url.pop_back();
    url += "/index.json";
  }
  index_url = url;
}

bool IsSkillName(std::string_view name) {
  // The test for empty must come first, since front() and back() are undefined on an empty view.
  if (name.empty() || name.size() > 64 || name.front() == '-' || name.back() == '-') return false;
  if (name.find("--") != std::string_view::npos) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

std::string ResolveUrl(std::string_view base, std::string_view ref) {
  if (ref.find("://") != std::string_view::npos) return std::string(ref);
  const size_t auth = AuthorityEnd(base);
  if (auth == std::string_view::npos) return std::string(ref);
  // Has to precede the test for a single "/", which "//host/x" would also match. Only the scheme
  // and its colon are taken from the base.
  if (ref.starts_with("//"))
    return std::string(base.substr(0, base.find("://") + 1)) + std::string(ref);
  if (ref.starts_with("/")) return std::string(base.substr(0, auth)) + std::string(ref);
  std::string_view dir = WithoutFragment(base);
  dir = dir.substr(0, dir.find('?'));
  const size_t slash = dir.rfind('/');
  dir = slash == std::string_view::npos || slash < auth ? dir : dir.substr(0, slash + 1);
  std::string out(dir);
  if (!out.ends_with("/")) out += "/";
  return out + std::string(ref);
}

Result<SkillsIndex> ParseIndex(std::string_view text, std::string_view index_url) {
  auto doc = json::Parse(text);
  if (!doc) return Forward(doc);
  if (!doc->IsObject()) return Fail("the index is not a JSON object");
  auto schema = Field(*doc, "$schema");
  if (!schema) return Forward(schema);
  // A missing schema reads as an empty string and so fails here too; only the message differs.
  if (*schema != kIndexSchema) {
    return Fail(schema->empty()
                    ? "the index has no \"$schema\": an index of that age carries no digests to "
                      "verify, so its skills are not taken"
                    : "unknown index schema " + text::Quote(*schema));
  }
  const json::Node* skills = nullptr;
  for (const auto& [k, v] : doc->members) {
    if (k == "skills") skills = &v;
  }
  if (skills == nullptr || !skills->IsArray()) return Fail("the index has no \"skills\" list");
  SkillsIndex index;
  for (const json::Node& n : skills->items) {
    if (!n.IsObject()) return Fail("a skill entry of the index is not an object");
    IndexEntry e;
    auto name = Field(n, "name");
    auto type = Field(n, "type");
    auto url = Field(n, "url");
    auto digest = Field(n, "digest");
    for (auto* r : {&name, &type, &url, &digest}) {
      if (!*r) return Forward(*r);
    }
    if (!IsSkillName(*name))
      return Fail("invalid skill name " + text::Quote(*name) + " in the index");
    // The name is checked before this point, so a skipped entry is still reported under a valid
    // name. Address and digest come after it, so an unknown type is not refused for lacking them.
    // A bad entry of a known type fails the whole index.
    if (*type != "skill-md" && *type != "archive") {
      index.skipped.push_back(*name);
      continue;
    }
    if (url->empty()) return Fail("skill " + *name + " has no \"url\"");
    if (!IsDigest(*digest)) return Fail("skill " + *name + " has no valid \"sha256:\" digest");
    e.name = *name;
    e.type = *type;
    e.url = ResolveUrl(index_url, *url);
    e.digest = *digest;
    index.skills.push_back(std::move(e));
  }
  return index;
}

std::string HostSource(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  std::string out = SanitizeSource(url);
  // As path segments these would name no folder of their own, or the parent, so a fixed name is
  // used.
  if (out.empty() || out == "." || out == "..") out = "index";
  return out;
}

Result<void> CheckDigest(std::string_view bytes, std::string_view digest, std::string_view url) {
  const std::string got = Sha256Digest(bytes);
  if (got != digest) {
    return Fail("digest mismatch for " + std::string(url) + ": the index says " +
                std::string(digest) + ", the download has " + got);
  }
  return {};
}

Result<Folder> ArtifactFolder(const IndexEntry& entry, std::string_view bytes) {
  // The digest covers the bytes as downloaded, so it is checked before the archive is unpacked.
  if (auto d = CheckDigest(bytes, entry.digest, entry.url); !d) return Forward(d);
  if (entry.type == "skill-md") return Folder{{std::string(kSkillFile), std::string(bytes), false}};
  auto folder = UnpackArchive(bytes);
  if (!folder) return Wrapped(folder, "unpacking " + entry.url);
  return folder;
}

}  // namespace quindle::intake
