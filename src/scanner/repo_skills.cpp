// The repository's own skills: what the rules name, then what is vendored under quindle/vendor/.

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "scanner/entries.hpp"
#include "scanner/scanner.hpp"

namespace quindle::scanner {

namespace {

constexpr std::string_view kVendorDir = "quindle/vendor";

// Reads each file of the repository once, however many entries and rules reach it, and keeps
// for each the rules that reached it.
class RepoSkillReader {
 public:
  RepoSkillReader(const std::string& repo_root, ScanResult& result)
      : repo_root_(repo_root), result_(result) {}

  // Takes the file `rel` for the rule `rule`. A file listed one by one (`listed`) that cannot
  // be read is reported under `label` for every listing, as each listing is its own mistake;
  // a file that a walk reaches again is reported only the first time.
  void Take(size_t rule, const std::string& rel, bool listed, const std::string& label) {
    auto [it, fresh] = files_.try_emplace(rel);
    Reached& reached = it->second;
    if (fresh) reached = Read(rel, /*vendored=*/false);
    if (reached.index) {
      std::vector<size_t>& rules = result_.repo_skills[*reached.index].rules;
      if (std::find(rules.begin(), rules.end(), rule) == rules.end()) rules.push_back(rule);
    } else if (reached.error && (fresh || listed)) {
      result_.errors.push_back(reached.error->Wrap("repo skill " + label));
    }
  }

  // Takes a file found under quindle/vendor/, unless a rule reached it already.
  void TakeVendored(const std::string& rel) {
    auto [it, fresh] = files_.try_emplace(rel);
    if (!fresh) return;
    it->second = Read(rel, /*vendored=*/true);
    if (it->second.error) result_.errors.push_back(it->second.error->Wrap("repo skill " + rel));
  }

 private:
  struct Reached {
    std::optional<size_t> index;  // into repo_skills; none when unread or vanished
    std::optional<Error> error;
  };

  Reached Read(const std::string& rel, bool vendored) {
    const Provenance repo{"", "", std::string(kVisibilityRepo), std::string(kSourceRepo), "",
                          "", ""};
    auto skill = ReadSkillFile(path::Join(repo_root_, rel), rel, repo);
    if (!skill) return {std::nullopt, skill.error()};
    if (!*skill) return {};
    (*skill)->vendored = vendored;
    result_.repo_skills.push_back(std::move(**skill));
    return {result_.repo_skills.size() - 1, std::nullopt};
  }

  const std::string& repo_root_;
  ScanResult& result_;
  std::unordered_map<std::string, Reached> files_;
};

Error EntryError(const config::Rule& rule, std::string_view entry, std::string_view what) {
  return Error{"rule " + text::Quote(rule.scope) + " lists " + std::string(entry) +
               std::string(what)};
}

}  // namespace

void Scanner::ScanRepoSkills(ScanResult& result) const {
  RepoSkillReader reader(repo_root_, result);
  for (size_t i = 0; i < config_.rules.size(); ++i) {
    const config::Rule& rule = config_.rules[i];
    for (const std::string& entry : rule.skills) {
      const RuleEntry named = ClassifyEntry(repo_root_, entry);
      switch (named.kind) {
        case EntryKind::kOutside:
          result.errors.push_back(EntryError(rule, entry, ", which is outside the repository"));
          break;
        case EntryKind::kMissing:
          result.errors.push_back(EntryError(rule, entry, ", but the file does not exist on disk"));
          break;
        case EntryKind::kLinkedDir:
          result.errors.push_back(EntryError(
              rule, entry, ", but it is a link to a directory, and links are not followed"));
          break;
        case EntryKind::kFile:
          reader.Take(i, named.rel, /*listed=*/true, entry);
          break;
        case EntryKind::kDirectory:
        case EntryKind::kPattern: {
          auto files = ExpandEntry(repo_root_, named);
          if (!files) {
            result.errors.push_back(files.error().Wrap(EntryError(rule, entry, "").message));
            break;
          }
          if (files->empty() && named.kind == EntryKind::kPattern) {
            result.errors.push_back(
                EntryError(rule, entry, ", but the pattern matches no skill file"));
          }
          for (const std::string& file : *files) reader.Take(i, file, /*listed=*/false, file);
          break;
        }
      }
    }
  }

  // Skills that get and import put under quindle/vendor/ apply everywhere unless a rule says
  // otherwise; a rule that reaches one has taken it above.
  const std::string vendor = path::Join(repo_root_, kVendorDir);
  if (fs::LstatKind(vendor) != fs::Kind::kDir) return;
  auto walked = validator::WalkSkillFiles(vendor, {}, [&](const std::string& file) {
    reader.TakeVendored(path::ToSlash(path::Rel(repo_root_, file).value_or(file)));
  });
  if (!walked) result.errors.push_back(walked.error());
}

}  // namespace quindle::scanner
