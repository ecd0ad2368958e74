// Keyword search over names, descriptions, topics and tags.

#include "registry/search.hpp"

#include <clocale>
#include <cwctype>
#include <string>
#include <unordered_set>

#include "base/text.hpp"
#include "registry/loader.hpp"
#include "registry/registry.hpp"

namespace quindle::registry {

namespace {

constexpr std::string_view kCondition =
    "(\n"
    "\t\t\tLOWER(COALESCE(name,'')) LIKE ? ESCAPE '\\'\n"
    "\t\t\tOR LOWER(COALESCE(description,'')) LIKE ? ESCAPE '\\'\n"
    "\t\t\tOR id IN (SELECT skill_id FROM skill_topics WHERE LOWER(topic) LIKE ? ESCAPE '\\')\n"
    "\t\t\tOR id IN (SELECT skill_id FROM skill_tags WHERE LOWER(tag) LIKE ? ESCAPE '\\')\n"
    "\t\t)";

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
}

// The UTF-8 locale whose case tables lower-case every script, not only ASCII; null when the
// C library has none, and then only ASCII letters are folded.
locale_t Utf8Locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

}  // namespace

std::vector<std::string> SearchTokens(std::string_view search) {
  std::vector<std::string> tokens;
  size_t start = 0;
  for (size_t i = 0; i <= search.size(); ++i) {
    if (i < search.size() && !IsSeparator(search[i])) continue;
    std::string_view piece = text::TrimSpace(search.substr(start, i - start));
    if (!piece.empty()) tokens.emplace_back(piece);
    start = i + 1;
  }
  return tokens;
}

std::string UnicodeLower(std::string_view s) {
  locale_t locale = Utf8Locale();
  if (locale == locale_t{}) return text::ToLower(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    bool valid = true;
    char32_t r = text::DecodeRune(s, i, &valid);
    if (!valid) {
      out.append(s.substr(start, i - start));  // a broken byte stays as it is
      continue;
    }
    text::AppendRune(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(r), locale)));
  }
  return out;
}

std::string LikePattern(std::string_view lowered) {
  std::string escaped = text::ReplaceAll(lowered, "\\", "\\\\");
  escaped = text::ReplaceAll(escaped, "%", "\\%");
  escaped = text::ReplaceAll(escaped, "_", "\\_");
  return "%" + escaped + "%";
}

std::vector<std::string> SearchPatterns(std::string_view search) {
  std::vector<std::string> patterns;
  std::unordered_set<std::string> seen;
  auto add = [&](std::string pattern) {
    if (seen.insert(pattern).second) patterns.push_back(std::move(pattern));
  };
  for (const std::string& token : SearchTokens(search)) {
    add(LikePattern(UnicodeLower(token)));
    // SQLite's LOWER folds ASCII letters only, so a stored "Élan" stays "Élan" and would never
    // equal the fully lower-cased keyword "élan". The keyword folded the same way as the
    // stored text finds it too.
    add(LikePattern(text::ToLower(token)));
  }
  return patterns;
}

Result<std::vector<Skill>> Registry::QueryBySearch(const std::string& search) {
  std::vector<std::string> patterns = SearchPatterns(search);
  if (patterns.empty()) return std::vector<Skill>{};
  std::string sql = std::string(kSkillColumns) + "\n\t\t FROM skills WHERE ";
  std::vector<Arg> args;
  for (size_t i = 0; i < patterns.size(); ++i) {
    if (i > 0) sql += " OR ";
    sql += kCondition;
    args.insert(args.end(), 4, std::string_view(patterns[i]));
  }
  return QuerySkills(*this, sql, args);
}

}  // namespace quindle::registry
