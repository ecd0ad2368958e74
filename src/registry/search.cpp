// Keyword search over names, descriptions, topics and tags.

#include "registry/search.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_set>

#include "base/platform.hpp"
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
  // The C library's UTF-8 case tables lower-case every script, not only ASCII; where it has
  // none, only ASCII letters are folded.
  if (!platform::LowerRune(U'A')) return text::ToLower(s);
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
    text::AppendRune(out, platform::LowerRune(r).value_or(r));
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

std::string SearchStatement(size_t pattern_count) {
  std::string sql = std::string(kSkillColumns) + "\n\t\t FROM skills WHERE ";
  for (size_t i = 0; i < pattern_count; ++i) {
    if (i > 0) sql += " OR ";
    sql += kCondition;
  }
  return sql;
}

bool MatchesLowered(std::string_view value, std::string_view needle, std::string& scratch) {
  value = value.substr(0, value.find('\0'));
  scratch.assign(value);
  for (char& c : scratch) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // UTF-8 synchronises itself: a valid needle found between bytes always starts and ends on
  // character boundaries, as LIKE compares characters.
  return scratch.find(needle) != std::string::npos;
}

// Every skill that has a keyword in its name, description, a topic or a tag, in the table's
// natural order. One pass over each table, matched in memory: the same answer as the LIKE
// statement (SearchStatement), without SQLite allocating a lower-cased copy of every value for
// every pattern.
Result<std::vector<Skill>> Registry::QueryBySearch(const std::string& search) {
  std::vector<std::string> needles;
  for (const std::string& token : SearchTokens(search)) {
    for (std::string lowered : {UnicodeLower(token), text::ToLower(token)}) {
      if (std::find(needles.begin(), needles.end(), lowered) == needles.end()) {
        needles.push_back(std::move(lowered));
      }
    }
  }
  if (needles.empty()) return std::vector<Skill>{};
  auto snapshot = Snapshot();
  if (!snapshot) return Forward(snapshot);

  std::set<int64_t> ids;
  std::string scratch;
  auto matches = [&](std::string_view value) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](const std::string& n) { return MatchesLowered(value, n, scratch); });
  };
  // Each statement yields (id, value...) rows; a row with a matching value selects its id.
  struct Scan {
    std::string_view sql;
    int columns;
  };
  const Scan scans[] = {
      {"SELECT id, COALESCE(name,''), COALESCE(description,'') FROM skills", 3},
      {"SELECT skill_id, topic FROM skill_topics", 2},
      {"SELECT skill_id, tag FROM skill_tags", 2},
  };
  for (const Scan& scan : scans) {
    auto stmt = Stmt::Prepare(*this, scan.sql);
    if (!stmt) return Forward(stmt);
    for (;;) {
      auto row = stmt->Step();
      if (!row) return Forward(row);
      if (!*row) break;
      const int64_t id = stmt->Int(0);
      if (ids.contains(id)) continue;
      for (int c = 1; c < scan.columns; ++c) {
        if (matches(stmt->TextView(c))) {
          ids.insert(id);
          break;
        }
      }
    }
  }
  if (ids.empty()) return std::vector<Skill>{};
  return LoadSkillsByIds(*this, std::string(kSkillColumns) + "\n\t\t FROM skills WHERE id IN (",
                         ")", std::vector<int64_t>(ids.begin(), ids.end()), /*by_path=*/false);
}

}  // namespace quindle::registry
