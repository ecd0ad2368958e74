/*
 * Derives synthetic skills and skill file texts from an index by remainders, with no random
 * source, so repeated runs measure the same data and a benchmark can query a value it knows
 * exists. GenerateSkills builds records in memory, taking their path patterns from ScopesFor, and
 * Load writes such records to a registry. SkillFileText is separate: it returns file text and
 * touches no registry. Indexes must not be negative, since remainders also pick array elements.
 */
#include "bench/generate.hpp"

#include "registry/writer.hpp"

namespace quindle::bench {

namespace {

std::vector<std::string> ScopesFor(int i) {
  const std::string pkg = std::string("p").append(std::to_string(i % 100));
  if (i % 100 == 0) return {"**"};
  switch (i % 10) {
    case 0:
      return {"apps/" + pkg + "/**"};
    case 1:
    case 2:
    case 3:
      return {"packages/" + pkg + "/**"};
    case 4:
    case 5:
      return {"packages/" + pkg + "/**", "apps/" + pkg + "/**"};
    case 6:
      return {"packages/" + pkg + "/src/**/*.ts"};
    case 7:
      return {"{apps,packages}/" + pkg + "/**"};
    case 8:
      return {"packages/*/src/" + pkg + "/*.tsx", "packages/" + pkg + "/README.md"};
    default:
      return {"**/*.test.ts", "packages/" + pkg + "/test/**"};
  }
}

}  // namespace

std::vector<registry::Skill> GenerateSkills(int count) {
  std::vector<registry::Skill> skills;
  skills.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    registry::Skill s;
    bool dependency = i % 3 == 0;
    std::string n = std::to_string(i);
    if (dependency) {
      std::string pkg = "dep" + std::to_string(i % 200);
      s.path = "node_modules/" + pkg + "/skills/public/skill-" + n + ".md";
      s.package_name = pkg;
      // The version follows the skill, not the package: skills 42 and 642 both belong to dep42 but
      // carry versions 1.0.0 and 1.5.0.
      s.package_version = "1." + std::to_string(i % 7) + ".0";
      s.visibility = i % 2 == 0 ? "public" : "private";
      s.source_type = "dependency";
    } else {
      s.path = "skills/area-" + std::to_string(i % 40) + "/skill-" + n + ".md";
      s.visibility = "repo";
      s.source_type = "repo";
    }
    s.name = "Skill " + n;
    s.description = "How to work with component " + n + " of the example code base.";
    s.content = "# Skill " + n + "\n\n";
    for (int line = 0; line < 12; ++line) {
      s.content += "Step " + std::to_string(line) + ": do the thing the way the team agreed.\n";
    }
    s.topics = {"topic" + std::to_string(i % 50), "topic" + std::to_string((i * 7) % 50),
                "area" + std::to_string(i % 40)};
    // Both tags are equal whenever i is a multiple of 3: for i = 6, 66 % 30 is 6 again. Every
    // dependency skill therefore lists one tag twice.
    s.tags = {"tag" + std::to_string(i % 30), "tag" + std::to_string((i * 11) % 30)};
    s.scopes = ScopesFor(i);
    skills.push_back(std::move(s));
  }
  return skills;
}

std::string SkillFileText(int i, SkillShape shape) {
  static const char* const kTopics[] = {"auth", "api",      "ui",      "testing", "db",
                                        "perf", "security", "release", "docs",    "ci"};
  const std::string n = std::to_string(i);
  const std::string topic = kTopics[i % 10];
  std::string what = "How to handle case ";
  what.append(n).append(" of the ").append(topic).append(" area without surprises.");
  std::string when = "Use when editing ";
  when.append(topic).append(" code or when the user mentions ").append(topic).append(".");
  std::string out = "---\n";
  if (shape == SkillShape::kFlat) {
    out.append("name: \"Skill ").append(n).append("\"\ndescription: ").append(what);
    // For i = 3 the topics are testing and, as 21 % 10 is 1, api.
    out.append("\ntopics: [").append(topic).append(", ").append(kTopics[(i * 7) % 10]);
    out.append("]\ntags: [new]\n");
  } else {
    out.append("name: s").append(n).append("\n");
    if (shape == SkillShape::kFolded) {
      out.append("description: >\n  ").append(what).append("\n  ").append(when).append("\n");
    } else {
      out.append("description: ").append(what).append(" ").append(when).append("\n");
    }
    // The quotes keep the version a YAML string; a bare 1.0 would be a number.
    out.append("license: MIT\nmetadata:\n  author: bench\n  version: \"1.");
    out.append(std::to_string(i % 10)).append("\"\n");
    if (shape == SkillShape::kTools) {
      out.append("allowed-tools:\n  - Read\n  - Grep\n  - Bash(npm test:*)\n");
    }
  }
  out.append("---\n\n# Skill ").append(n).append("\n\n");
  for (int k = 0; k < 20; ++k) out.append("Some guidance for this skill. ");
  return out.append("\n");
}

bool Load(registry::Registry& registry, const std::vector<registry::Skill>& skills) {
  auto tx = registry.Begin();
  if (!tx) return false;
  {
    registry::Writer writer(registry);
    // Clearing and inserting share the transaction, and any failure returns before Commit is
    // reached. The inner scope destroys the writer before the commit.
    if (!writer.Clear()) return false;
    for (const registry::Skill& s : skills) {
      if (!writer.InsertSkill(s)) return false;
    }
  }
  return tx->Commit().has_value();
}

}  // namespace quindle::bench
