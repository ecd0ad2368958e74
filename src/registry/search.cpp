// Ranked keyword search over names, descriptions, topics and tags.

#include "registry/search.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "base/text.hpp"
#include "registry/loader.hpp"
#include "registry/search_index.hpp"
#include "registry/stmt.hpp"

namespace quindle::registry {

namespace {

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
}

// Words that occur in most requests and most descriptions alike, so they tell the skills
// apart no better than chance; a request made only of them matches nothing.
constexpr std::string_view kCommonWords[] = {
    "about", "after", "all",   "also",  "an",    "and",    "any",    "are",   "as",
    "at",    "be",    "been",  "but",   "by",    "can",    "could",  "do",    "does",
    "for",   "from",  "had",   "has",   "have",  "help",   "how",    "i",     "if",
    "in",    "into",  "is",    "it",    "its",   "me",     "my",     "need",  "no",
    "not",   "of",    "on",    "or",    "our",   "please", "should", "skill", "skills",
    "so",    "some",  "than",  "that",  "the",   "their",  "them",   "then",  "there",
    "these", "this",  "those", "to",    "use",   "used",   "using",  "want",  "was",
    "we",    "what",  "when",  "where", "which", "why",    "will",   "with",  "you",
};

bool IsCommonWord(std::string_view word) {
  return std::find(std::begin(kCommonWords), std::end(kCommonWords), word) !=
         std::end(kCommonWords);
}

// The words of one token as the index's tokenizer sees them: runs of letters and digits, any
// byte of a multi-byte character counting as a letter; ASCII letters lower-cased.
std::vector<std::string> Words(std::string_view token) {
  std::vector<std::string> words;
  std::string word;
  for (char c : token) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
      word += c;
    } else if (c >= 'A' && c <= 'Z') {
      word += static_cast<char>(c - 'A' + 'a');
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The weights of the index's columns in the score: a word in the name says most about what a
// skill is for, one in the description more than a topic or tag.
std::string RankedStatement(std::string_view schema, std::string_view table) {
  const std::string t(table);
  return "SELECT rowid FROM " + std::string(schema) + "." + t + " WHERE " + t +
         " MATCH ? ORDER BY bm25(" + t + ", 5.0, 3.0, 2.0, 2.0), rowid";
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

std::string MatchExpression(std::string_view search) {
  std::vector<std::string> phrases;
  for (const std::string& token : SearchTokens(search)) {
    std::vector<std::string> words = Words(token);
    if (words.empty()) continue;
    if (words.size() == 1 && (words[0].size() < 2 || IsCommonWord(words[0]))) continue;
    // Inside quotes every word is literal text; a quote in a word is written twice.
    std::string phrase = "\"" + text::ReplaceAll(text::Join(words, " "), "\"", "\"\"") + "\"";
    if (std::find(phrases.begin(), phrases.end(), phrase) == phrases.end()) {
      phrases.push_back(std::move(phrase));
    }
  }
  return text::Join(phrases, " OR ");
}

Result<std::vector<int64_t>> SearchRanked(Registry& registry, std::string_view search) {
  const std::string expression = MatchExpression(search);
  if (expression.empty()) return std::vector<int64_t>{};
  auto snapshot = registry.Snapshot();
  if (!snapshot) return Forward(snapshot);
  auto current = SearchIndexCurrent(registry);
  if (!current) return Forward(current);
  std::string sql;
  if (*current) {
    sql = RankedStatement("main", kSearchTable);
  } else {
    auto scratch = BuildScratchSearchIndex(registry);
    if (!scratch) return Forward(scratch);
    sql = RankedStatement("temp", kScratchSearchTable);
  }
  std::vector<Arg> args{std::string_view(expression)};
  return QueryInts(registry, sql, args);
}

Result<std::vector<Skill>> SkillsInOrder(Registry& registry, const std::vector<int64_t>& ids) {
  auto loaded =
      LoadSkillsByIds(registry, std::string(kSkillColumns) + "\n\t\t FROM skills WHERE id IN (",
                      ")", ids, /*by_path=*/false);
  if (!loaded) return Forward(loaded);
  std::unordered_map<int64_t, size_t> at;
  for (size_t i = 0; i < loaded->size(); ++i) at.emplace((*loaded)[i].id, i);
  std::vector<Skill> out;
  out.reserve(loaded->size());
  for (int64_t id : ids) {
    auto it = at.find(id);
    if (it == at.end()) continue;
    // An id listed twice is loaded once and given once.
    if (it->second == SIZE_MAX) continue;
    out.push_back(std::move((*loaded)[it->second]));
    it->second = SIZE_MAX;
  }
  return out;
}

// Every skill that has a keyword in its name, description, a topic or a tag, best first.
Result<std::vector<Skill>> QueryBySearch(Registry& registry, const std::string& search) {
  auto snapshot = registry.Snapshot();
  if (!snapshot) return Forward(snapshot);
  auto ids = SearchRanked(registry, search);
  if (!ids) return Forward(ids);
  if (ids->empty()) return std::vector<Skill>{};
  return SkillsInOrder(registry, *ids);
}

}  // namespace quindle::registry
