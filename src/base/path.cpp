/*
 * Normalizes, joins, splits and relates "/"-separated paths purely as text. Clean does the central
 * work, resolving the elements on a stack; Join, Dir and Rel build on it, while EscapesUp expects
 * input that has already been through it. A backslash is an ordinary character to Clean, so text
 * that may use it as a separator has to pass through ToSlash first.
 */
#include "base/path.hpp"

#include <vector>

#include "base/platform.hpp"

namespace quindle::path {

std::string Clean(std::string_view p) {
  if (p.empty()) return ".";
  const bool rooted = p.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    size_t j = i;
    while (j < p.size() && p[j] != '/') ++j;
    std::string_view elem = p.substr(i, j - i);
    i = j;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // A ".." cancels a preceding name but not another "..". So "a/../.." drops "a" and keeps the
      // second "..", while in "/../x" it vanishes because nothing lies above the root.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(elem);
      }
      continue;
    }
    parts.push_back(elem);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string Join(std::string_view a, std::string_view b) {
  // Without the empty checks, Join("", "a") would put a "/" in front and turn a relative path into
  // "/a".
  if (a.empty()) return b.empty() ? "" : Clean(b);
  if (b.empty()) return Clean(a);
  std::string joined(a);
  joined += '/';
  joined += b;
  return Clean(joined);
}

std::string Join(std::string_view a, std::string_view b, std::string_view c) {
  return Join(Join(a, b), c);
}

std::string Dir(std::string_view p) {
  size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept in the cut so that "/c" gives "/"; an empty string would be cleaned to ".".
  return Clean(p.substr(0, slash + 1));
}

std::string Base(std::string_view p) {
  if (p.empty()) return ".";
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return "/";
  size_t slash = p.rfind('/');
  if (slash != std::string_view::npos) p = p.substr(slash + 1);
  return std::string(p);
}

bool IsAbs(std::string_view p) {
  if (!p.empty() && p.front() == '/') return true;
  const bool letter =
      p.size() >= 3 && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
  // The slash after the colon is required: "C:" and "C:x" do not count as absolute.
  return platform::kDrivePaths && letter && p[1] == ':' && p[2] == '/';
}

namespace {

std::vector<std::string_view> Elements(std::string_view cleaned) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < cleaned.size()) {
    size_t j = cleaned.find('/', i);
    if (j == std::string_view::npos) j = cleaned.size();
    // Empty pieces are skipped, so the leading "/" of a rooted path yields no element.
    if (j > i) out.push_back(cleaned.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> Rel(std::string_view base, std::string_view target) {
  const std::string b = Clean(base);
  const std::string t = Clean(target);
  if (b == t) return ".";
  if (IsAbs(b) != IsAbs(t)) return std::nullopt;
  // "." stands for no elements at all; kept as a name, it would add a false ".." to the result.
  std::vector<std::string_view> be = b == "." ? std::vector<std::string_view>{} : Elements(b);
  std::vector<std::string_view> te = t == "." ? std::vector<std::string_view>{} : Elements(t);
  size_t common = 0;
  while (common < be.size() && common < te.size() && be[common] == te[common]) ++common;
  for (size_t k = common; k < be.size(); ++k) {
    if (be[k] == "..") return std::nullopt;  // cannot know what lies above
  }
  std::string out;
  // One ".." for each base element past the shared prefix, then the rest of the target: from
  // "/repo/a" to "/repo/b/c" they share "repo", giving "../b/c".
  for (size_t k = common; k < be.size(); ++k) out += out.empty() ? ".." : "/..";
  for (size_t k = common; k < te.size(); ++k) {
    if (!out.empty()) out += '/';
    out += te[k];
  }
  return out.empty() ? "." : out;
}

std::string ToSlash(std::string_view p) {
  std::string out(p);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

bool EscapesUp(std::string_view cleaned) {
  // Testing for "../" with its slash keeps a name such as "..x" from counting as a climb.
  return cleaned == ".." || cleaned.starts_with("../");
}

}  // namespace quindle::path
