// Skill test files and the check that pairs them with skills. The input is a small tree of
// Markdown files: parts separated by 0xFF bytes go, in turn, to the files named below; the
// properties are those of the format (only valid scenarios are kept) and of the pairing.
#include <algorithm>
#include <set>

#include "base/path.hpp"
#include "fuzz/fuzz_support.hpp"
#include "scanner/skill_dirs.hpp"
#include "skilltest/test_file.hpp"

using namespace quindle;

namespace {

// Part i goes to name i, so the order decides which trees a short input can build: one part writes
// only a.test.md, and a second completes the pair with a.md. The two sub/b names also pair up,
// while c.test.md, d.md and sub/deeper/e.test.md have no partner here and must be reported
// whenever they are written.
constexpr const char* kFiles[] = {"a.test.md", "a.md", "sub/b.test.md",       "c.test.md",
                                  "sub/b.md",  "d.md", "sub/deeper/e.test.md"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = fuzz::Fields(fuzz::AsText(data, size), '\xff');
  // Files left from the previous input would still be seen by ValidateDirectory but be absent from
  // `written`, so a stale partner could hide an orphan.
  fuzz::ClearScratch();
  const std::string dir = path::Join(fuzz::ScratchDir(), "skills");
  std::set<std::string> written;
  for (size_t i = 0; i < parts.size() && i < std::size(kFiles); ++i) {
    fuzz::WriteScratch(std::string("skills/") + kFiles[i], parts[i]);
    written.insert(kFiles[i]);
  }

  auto parsed = skilltest::ParseTestFile(path::Join(dir, kFiles[0]));
  fuzz::Require(parsed.has_value(), "a readable test file parses");
  for (const skilltest::TestScenario& s : parsed->file.scenarios) {
    fuzz::Require(!s.prompt.empty() && !s.criteria.empty(), "kept scenarios are valid");
  }
  for (const skilltest::Issue& i : parsed->issues) {
    fuzz::Require(i.file == kFiles[0], "issues name the file by its base name");
  }
  // Both sides are booleans, so the check runs both ways: no empty skill_ref without the issue,
  // and no issue beside a filled one.
  fuzz::Require(parsed->file.skill_ref.empty() ==
                    std::any_of(parsed->issues.begin(), parsed->issues.end(),
                                [](const skilltest::Issue& i) {
                                  return i.message == "missing H1 'Tests: <filename>' header";
                                }),
                "a file without its H1 says so");

  auto issues = scanner::ValidateDirectory(dir);
  fuzz::Require(issues.has_value(), "a readable tree can be checked");
  for (const std::string& file : written) {
    const bool is_test = file.ends_with(".test.md");
    // The 8 and the 3 are the lengths of ".test.md" and ".md": sub/b.test.md gives sub/b.md, and
    // back. The longer suffix has to decide, because a test file ends with ".md" as well.
    const std::string partner = is_test ? file.substr(0, file.size() - 8) + ".md"
                                        : file.substr(0, file.size() - 3) + ".test.md";
    const bool paired = written.contains(partner);
    const std::string want = is_test ? "orphaned test file: corresponding skill " +
                                           path::Join(dir, partner) + " does not exist"
                                     : "missing test file";
    const bool reported = std::any_of(issues->begin(), issues->end(), [&](const auto& i) {
      return i.file == file && i.message == want;
    });
    fuzz::Require(reported == !paired, "every unpaired file and only those is reported");
  }
  return 0;
}
