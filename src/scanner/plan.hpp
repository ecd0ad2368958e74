#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "frontmatter/frontmatter.hpp"
#include "scanner/types.hpp"
#include "skilltest/test_file.hpp"

namespace quindle::scanner {

// Where a skill came from.
struct Provenance {
  std::string package_name;
  std::string package_version;
  Visibility visibility = Visibility::kRepo;
  SourceType source_type = SourceType::kRepo;
  std::string dependency_boundary;
  std::string package_root;
  std::string workspace_dir;
};

// What a scan finds before it reads a single file: every file it is to read, once each; where
// each one is taken as a skill; and the problems met on the way, all in the order in which the
// scan meets them. A caller can read the files in any order, on any thread, and keep only what
// it needs of each.
struct ScanPlan {
  struct File {
    std::string abs_path;
    std::string rel_path;  // as the skill's RelPath
    bool is_test = false;  // rel_path ends in ".test.md"
    // A loose Markdown file that a walk of the repository found rather than a rule listed:
    // a skill only when it has a frontmatter block, and otherwise passed over as no skill.
    bool needs_block = false;
  };
  // A repository skill: one per file, in the order rules first reach the files, then the
  // vendored ones.
  struct RepoSkill {
    size_t file = 0;
    std::vector<size_t> rules;  // the rules that reach it, in the order they do
    bool vendored = false;
  };
  // A dependency skill as the walk of one package export meets it; a package reached through
  // several boundaries is met once per boundary, its files read once.
  struct DepSkill {
    size_t file = 0;
    size_t provenance = 0;  // into provenances
  };
  // One entry of the scan's problem list, in order: a problem found without reading, or the
  // place where the failed read of a file is reported (a repository skill as "repo skill
  // <label>: ...", a dependency skill as "reading <abs_path>: ...").
  struct Report {
    enum class Kind { kProblem, kRepoRead, kDepRead };
    Kind kind = Kind::kProblem;
    size_t index = 0;  // into problems, or the file
    // kRepoRead: how the rule named the file, when not by its rel_path.
    std::optional<std::string> label;
  };

  std::vector<File> files;
  std::vector<RepoSkill> repo;
  std::vector<DepSkill> deps;
  std::vector<Provenance> provenances;
  std::vector<Error> problems;
  std::vector<Report> reports;
  // The boundaries found besides those the rules name: the members of workspaces and of
  // boundary patterns, in the order found, each once.
  std::vector<MemberBoundary> members;
  // The skill files beside listed ones that no rule reaches, as warnings (also among the
  // problems).
  std::vector<Error> unlisted;
};

// What reading one skill file gives.
struct SkillContent {
  frontmatter::Frontmatter frontmatter;
  std::string body;
  // A test file's valid scenarios, parsed from the same text (empty for other files).
  std::vector<skilltest::TestScenario> scenarios;
};

// Reading a planned file: nullopt when it does not exist (it may vanish mid-scan); fails when
// it cannot be read, is not a small regular text file (NUL bytes mark it as binary) or its
// frontmatter does not parse ("parsing frontmatter: ...").
using ReadOutcome = Result<std::optional<SkillContent>>;

// Whether a skill path names a test file: it ends in ".test.md".
bool IsTestPath(std::string_view rel_path);

// Reads one file of a plan (see ReadOutcome). A SKILL.md whose frontmatter has no name takes
// the name of its folder. A file that needs a frontmatter block and has none gives nullopt, as
// no skill.
ReadOutcome ReadPlannedFile(const ScanPlan::File& file);

// The planned files that a walk found and that are no skill, having no frontmatter block
// (unreadable files are left to the scan's own report), by repository-relative path.
std::vector<std::string> PassedOverFiles(const ScanPlan& plan);

// Whether a loose Markdown file found by a walk is a skill: it holds a frontmatter block.
bool HasFrontmatterBlock(std::string_view content);

// The provenance of every repository skill.
const Provenance& RepoProvenance();

// The rel_path of the skill that a test file's rel_path tests: "x.test.md" tests "x.md".
std::string TestedPath(std::string_view test_rel_path);

// The scan's problem list from its plan, given the error that reading each file met (null for a
// file that was read or had vanished): the problems found without reading and the failed reads,
// in the order the scan met them.
std::vector<Error> ScanProblems(const ScanPlan& plan,
                                const std::function<const Error*(size_t file)>& read_error);

}  // namespace quindle::scanner
