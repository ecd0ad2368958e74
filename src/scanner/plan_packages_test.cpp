// Many packages are planned on several threads; the plan must be the one a single thread makes.

#include <gtest/gtest.h>

#include <string>

#include "scanner/scan_test_util.hpp"
#include "scanner/scanner.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::scanner {
namespace {

using quindle::testing::TempDir;
using test_util::MakeRule;

// Flattens the plan into one line per entry, in vector order, so comparing two strings compares
// order and indices as well as content. A field of the plan takes part in the comparison only once
// it is printed here.
std::string Describe(const ScanPlan& plan) {
  std::string out;
  for (const ScanPlan::File& f : plan.files) {
    out += "file " + f.abs_path + " " + f.rel_path + (f.is_test ? " test\n" : "\n");
  }
  for (const ScanPlan::DepSkill& d : plan.deps) {
    // The provenance is resolved to its values, while the file stays an index, which pins the
    // numbering of the files too.
    const Provenance& p = plan.provenances[d.provenance];
    out += "dep " + std::to_string(d.file) + " " + p.package_name + "@" + p.package_version + " " +
           std::string(Name(p.visibility)) + " " + p.dependency_boundary + " " + p.package_root +
           "\n";
  }
  for (const ScanPlan::Report& r : plan.reports) {
    out +=
        "report " + std::to_string(static_cast<int>(r.kind)) + " " + std::to_string(r.index) + "\n";
  }
  for (const Error& e : plan.problems) out += "problem " + e.message + "\n";
  return out;
}

TEST(PlanPackagesTest, ManyPackagesPlanAsOneThreadPlansThem) {
  TempDir repo;
  std::string deps;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "pkg-" + std::to_string(i);
    const std::string dir = "node_modules/" + name + "/";
    // Builds the inside of a JSON object, with a comma before every name but the first.
    deps += (deps.empty() ? "\"" : ", \"") + name + "\": \"*\"";
    // 300 packages give 75 of each kind: a skills folder with a test file, public and private
    // files beside a manifest with the quindle key, a manifest without skills, and a dependency
    // with nothing on disk.
    switch (i % 4) {
      case 0:
        repo.Write(dir + "package.json", R"({"name": ")" + name + R"(", "version": "1.0.0"})");
        repo.Write(dir + "skills/a/SKILL.md", "A");
        repo.Write(dir + "skills/a/SKILL.test.md", "# Tests: SKILL.md\n");
        break;
      case 1:
        repo.Write(dir + "package.json", R"({"name": ")" + name + R"(", "quindle": true})");
        repo.Write(dir + "quindle/public/p.md", "P");
        repo.Write(dir + "quindle/private/q.md", "Q");
        break;
      case 2:
        repo.Write(dir + "package.json", R"({"name": ")" + name + R"("})");
        break;
      default:
        break;  // not installed
    }
  }
  repo.Write("package.json", "{\"dependencies\": {" + deps + "}}");
  // A second boundary reaches the same packages: their files are shared.
  repo.Write("packages/app/package.json", "{\"dependencies\": {" + deps + "}}");
  config::Config cfg;
  cfg.rules = {MakeRule("**", {}, "."), MakeRule("packages/app/**", {}, "packages/app")};
  const Scanner scanner = Scanner::New(repo.path(), cfg, /*include_dev=*/true);
  const std::string one = Describe(scanner.Plan(0));
  // 297 % 4 is 1, so this is the last package with a private file; finding it shows that the
  // baseline is not an empty plan, which would equal any other empty one.
  EXPECT_NE(one.find("pkg-297/quindle/private/q.md"), std::string::npos);
  for (size_t helpers : {1, 3, 7}) {
    SCOPED_TRACE("helpers " + std::to_string(helpers));
    EXPECT_EQ(Describe(scanner.Plan(helpers)), one);
  }
}

}  // namespace
}  // namespace quindle::scanner
