#include "cli/init.hpp"

#include "agents/refresh_step.hpp"
#include "base/fs.hpp"
#include "base/json.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "cli/command.hpp"
#include "cli/registry_file.hpp"
#include "cli/repo_root.hpp"
#include "config/config.hpp"
#include "registry/registry.hpp"
#include "scanner/node_package.hpp"

namespace quindle::cli {

namespace {

// Where the comment header of a new quindle.yaml sends people for documentation.
constexpr std::string_view kDocsAddress = "the README of the quindle project";

// Becomes skills/repo.md. The block between the two "---" lines is the front matter; the Markdown
// below it is the body that people are meant to replace.
const char* const kRepoSkill =
    "---\nname: Repository Conventions\ndescription: Coding standards, branch naming, commit "
    "message format, and PR process for this repository.\ntopics: [repo-conventions]\ntags: "
    "[getting-started]\n---\n\n# Repository Conventions\n\nDocument your repository-wide "
    "conventions here. This skill is loaded for all\npaths in the repository.\n\n## Examples\n\n"
    "- Coding style and formatting\n- Branch naming conventions\n- Commit message format\n"
    "- PR process\n";

// Only the opening text of AGENTS.md: InitialRefresh adds the generated section to the file later
// in the same run.
const char* const kAgentsStub =
    "# AGENTS\n\nThis file documents how to work in this repository.\n\n";

// For cursor and windsurf, where `quindle` is started directly by name. The claude-code text is
// built in ConfigureMCP instead, since its command depends on the package manager.
const char* const kMcpFixed =
    "{\n  \"mcpServers\": {\n    \"quindle\": {\n      \"command\": \"quindle\",\n"
    "      \"args\": [\"mcp\"]\n    }\n  }\n}\n";

// Whether the package already has its opt-in member, whatever its value: a top-level "quindle"
// of the object, matched the way the scanner reads it, and not the word elsewhere (a package
// that publishes the folder lists "quindle" under "files"). A text that is no JSON object
// cannot be told apart that way; there any mention of the key counts, so a broken file that
// may hold it already is not given a second one.
bool HasQuindleMember(const std::string& text) {
  // With {"files": ["quindle"]} the parse succeeds and there is no such top-level member, so the
  // answer is false. A cut-off {"quindle": true, does not parse, and the plain text search answers
  // true.
  auto doc = json::Parse(text);
  if (!doc || !doc->IsObject()) return text.find("\"quindle\"") != std::string::npos;
  return json::FindMember(*doc, "quindle") != nullptr;
}

const char* const kConsumerSkill =
    "---\nname: Consumer Guide\ndescription: How to install, configure, and use this package as "
    "a dependency.\ntopics: []\ntags: []\n---\n\n# Consumer Guide\n\nDocument how consumers "
    "should use this package.\n";

const char* const kDevWorkflowSkill =
    "---\nname: Development Workflow\ndescription: How contributors set up, build, test, and "
    "submit changes to this package.\ntopics: []\ntags: []\n---\n\n# Development Workflow\n\n"
    "Document how contributors work on this package.\n";

// Only a definite "does not exist" leads to creating a file; anything else counts as present.
bool Missing(const std::string& p) {
  // A lookup that fails for another reason, such as a denied permission, gives false, and
  // WriteIfMissing then returns success without writing.
  auto st = fs::Stat(p);
  return !st && fs::IsNotExist(st.error());
}

// The lookup decides; the write itself still refuses to replace a file that appeared since,
// so a file created by someone else meanwhile is never overwritten.
Result<void> WriteIfMissing(const std::string& p, std::string_view content) {
  if (!Missing(p)) return {};
  // Only an error is passed on. Whether the file was really created is not looked at, so losing
  // the race to another writer counts as success.
  if (auto w = fs::WriteFileIfAbsent(p, content); !w) return Forward(w);
  return {};
}

// The folders where agents and skill installers keep Agent Skills, listed by a new
// configuration when the repository has them, besides skills/.
constexpr std::string_view kAgentSkillFolders[] = {".agents/skills", ".claude/skills",
                                                   ".github/skills"};

// The configuration a new repository starts with: one rule for every path that lists skills/ and
// the agent skill folders the repository already has, with the root as dependency boundary in a
// Node project. Says what it found.
config::Config InitialConfig(const std::string& dir, Output& out) {
  config::Config c = config::DefaultConfig();
  config::Rule& rule = c.rules.front();
  for (std::string_view folder : kAgentSkillFolders) {
    if (!fs::IsDir(path::Join(dir, std::string(folder)))) continue;
    rule.skills.emplace_back(folder);
    out.Status("  " + out.Arrow() + " found " + std::string(folder) + ", listed as skills\n");
  }
  if (fs::IsFile(path::Join(dir, "package.json"))) {
    rule.dependency_boundary = ".";
    out.Status("  " + out.Arrow() +
               " found package.json, installed packages' skills apply everywhere\n");
  }
  return c;
}

Result<void> CreateQuindleConfig(const std::string& dir, const InitOptions& opts, Output& out) {
  const config::Format format = opts.yaml ? config::Format::kYaml : config::Format::kJson;
  const std::string name(config::FileName(format));
  auto skip = [&](const std::string& file) {
    if (!opts.yes)
      out.Status("  " + out.Arrow() + " " + file + " already exists, skipping\n", Quiet::kKeep);
  };
  if (fs::Exists(path::Join(dir, name))) {
    skip(name);
    return {};
  }
  if (auto other = config::ResolvePath(dir)) {
    skip(path::Base(other->path));
    return {};
  }
  std::string content = config::Marshal(InitialConfig(dir, out), format);
  if (format == config::Format::kYaml) {
    content = "# Quindle configuration\n# See " + std::string(kDocsAddress) +
              " for documentation\n\n" + content;
  }
  if (auto w = fs::WriteFileIfAbsent(path::Join(dir, name), content); !w) return Forward(w);
  return {};
}

// The folder has to exist before repo.md is written into it. A folder that is already there keeps
// its contents, and repo.md is added only if it is missing.
Result<void> CreateSkillsDir(const std::string& dir) {
  if (auto r = fs::MkdirAll(path::Join(dir, "skills")); !r) return r;
  return WriteIfMissing(path::Join(dir, "skills/repo.md"), kRepoSkill);
}

// Makes sure there is a file to work on. An existing AGENTS.md keeps its text here and is changed
// only by the refresh, through agents::UpdateFile.
Result<void> CreateAgentsMD(const std::string& dir) {
  return WriteIfMissing(path::Join(dir, "AGENTS.md"), kAgentsStub);
}

struct HarnessFile {
  std::string file;
  std::string content;
};

// How a client in `dir` starts the server through the repository's package manager.
struct Launcher {
  bool pnpm = false;
  std::string command;
  std::string args;  // a JSON list
};

Launcher LauncherFor(const std::string& dir) {
  const bool pnpm = fs::Exists(path::Join(dir, "pnpm-lock.yaml")) ||
                    fs::Exists(path::Join(dir, "pnpm-workspace.yaml"));
  return pnpm ? Launcher{true, "pnpm", R"(["exec", "quindle", "mcp"])"}
              : Launcher{false, "npx", R"(["quindle", "mcp"])"};
}

std::string JsonServers(std::string_view key, const std::string& body) {
  return "{\n  \"" + std::string(key) + "\": {\n    \"quindle\": {\n" + body + "    }\n  }\n}\n";
}

std::string AbsoluteDir(const std::string& dir) {
  return path::IsAbs(dir) ? path::Clean(dir) : path::Join(WorkingDir(), dir);
}

// Codex starts servers in its own home directory, so its file names the repository, and
// the package manager is pointed at it too: this file holds this machine's path.
std::string CodexToml(const std::string& dir, const Launcher& launcher) {
  const std::string root = json::Dump(json::Json(AbsoluteDir(dir)), -1);
  const std::string args =
      launcher.pnpm
          ? "[\"--dir\", " + root + ", \"exec\", \"quindle\", \"mcp\", \"--root\", " + root + "]"
          : "[\"exec\", \"--prefix\", " + root + ", \"--\", \"quindle\", \"mcp\", \"--root\", " +
                root + "]";
  return "# quindle's MCP server. Codex starts servers in its own home directory, so the\n"
         "# repository is named here (a path on this machine).\n"
         "[mcp_servers.quindle]\n"
         "command = \"" +
         std::string(launcher.pnpm ? "pnpm" : "npm") + "\"\nargs = " + args + "\n";
}

Result<HarnessFile> HarnessFileFor(const std::string& dir, const std::string& harness) {
  if (harness == "cursor" || harness == "windsurf") {
    return HarnessFile{path::Join(dir, "." + harness + "/mcp.json"), kMcpFixed};
  }
  const Launcher launcher = LauncherFor(dir);
  const std::string command_line = "      \"command\": " + text::Quote(launcher.command) +
                                   ",\n      \"args\": " + launcher.args + "\n";
  if (harness == "claude-code") {
    return HarnessFile{path::Join(dir, ".mcp.json"), JsonServers("mcpServers", command_line)};
  }
  if (harness == "gemini") {
    // Gemini starts servers in the project it runs in.
    return HarnessFile{path::Join(dir, ".gemini/settings.json"),
                       JsonServers("mcpServers", command_line)};
  }
  if (harness == "vscode") {
    // The workspace folder is a variable the editor fills in, so the file can be committed.
    std::string args = launcher.args;
    args.insert(args.size() - 1, R"(, "--root", "${workspaceFolder}")");
    return HarnessFile{
        path::Join(dir, ".vscode/mcp.json"),
        JsonServers("servers", "      \"type\": \"stdio\",\n      \"command\": " +
                                   text::Quote(launcher.command) + ",\n      \"args\": " + args +
                                   ",\n      \"cwd\": \"${workspaceFolder}\"\n")};
  }
  if (harness == "codex") {
    return HarnessFile{path::Join(dir, ".codex/config.toml"), CodexToml(dir, launcher)};
  }
  return Fail("unknown harness " + text::Quote(harness) +
              " (supported: cursor, claude-code, windsurf, codex, gemini, vscode)");
}

Result<void> ConfigureMCP(const std::string& dir, const std::string& harness, Output& out) {
  auto harness_file = HarnessFileFor(dir, harness);
  if (!harness_file) return Forward(harness_file);
  const std::string& file = harness_file->file;
  const std::string& content = harness_file->content;
  if (auto r = fs::MkdirAll(path::Dir(file)); !r) return r;
  if (!fs::Exists(file)) {
    auto written = fs::WriteFileIfAbsent(file, content);
    if (!written) return Forward(written);
    if (*written) return {};
  }
  out.Status("  " + out.Arrow() + " " + file + " already exists, skipping\n");
  return {};
}

// One step: its "→" line, the action, then "✓" or "✗" (the failure line survives --quiet).
Result<void> Step(const std::string& description, const std::function<Result<void>()>& action,
                  Output& out) {
  out.Status("  " + out.Arrow() + " " + description + "\n");
  if (auto r = action(); !r) {
    out.Status("  " + out.Cross() + " " + description + ": " + r.error().message + "\n",
               Quiet::kKeep);
    return r;
  }
  out.Status("  " + out.Check() + " " + description + "\n");
  return {};
}

Result<int64_t> InitialRefresh(const std::string& dir) {
  auto config = config::Load(dir);
  if (!config) return Forward(config);
  auto registry = registry::Registry::Open(RegistryPath(dir));
  if (!registry) return Wrapped(registry, "opening registry");
  auto result = agents::RefreshWithAgentFiles(*registry, dir, *config, {});
  if (!result) return Forward(result);
  return result->skills_added;
}

bool HasConfiguration(const std::string& dir) {
  return fs::Exists(path::Join(dir, std::string(config::kJsonFile))) ||
         fs::Exists(path::Join(dir, std::string(config::kYamlFile)));
}

// The directory above `dir` whose configuration makes it the repository `dir` belongs to, or
// "" when there is none.
std::string EnclosingRepository(const std::string& dir) {
  std::string at = dir;
  for (std::string up = path::Dir(at); up != at; at = up, up = path::Dir(at)) {
    if (HasConfiguration(up)) return up;
  }
  return "";
}

Result<void> InitRepo(const std::string& dir, const InitOptions& opts, Output& out) {
  out.Status(out.Banner("init") + "\n");
  // A second configuration below the first would split one repository in two without a word:
  // its commands would stop seeing the outer rules.
  if (!HasConfiguration(dir)) {
    if (std::string outer = EnclosingRepository(dir); !outer.empty()) {
      return Fail("this directory is inside the quindle repository at " + outer +
                  " \u2014 run quindle there, or add a rule for this directory to its "
                  "configuration");
    }
  }
  const std::string config_name(opts.yaml ? config::kYamlFile : config::kJsonFile);
  if (auto r = Step(
          "Creating " + config_name, [&] { return CreateQuindleConfig(dir, opts, out); }, out);
      !r) {
    return r;
  }
  if (auto r = Step(
          "Creating skills/ directory", [&] { return CreateSkillsDir(dir); }, out);
      !r) {
    return r;
  }
  if (auto r = Step(
          "Creating .quindle/ directory", [&] { return fs::MkdirAll(path::Join(dir, ".quindle")); },
          out);
      !r) {
    return r;
  }
  if (auto r = Step(
          "Writing AGENTS.md", [&] { return CreateAgentsMD(dir); }, out);
      !r)
    return r;
  if (!opts.harness.empty()) {
    if (auto r = Step(
            "Configuring MCP for " + opts.harness,
            [&] { return ConfigureMCP(dir, opts.harness, out); }, out);
        !r) {
      return r;
    }
  }
  out.Status("\nRunning initial refresh...\n");
  auto added = InitialRefresh(dir);
  if (!added) return Forward(added);
  out.Status("\n" + out.Check() + " Repository initialized! " + std::to_string(*added) +
             " skills indexed.\n\nNext steps:\n"
             "  • Edit skills/repo.md to add your first repo-level skill\n"
             "  • Run 'quindle refresh' after making changes\n"
             "  • Run 'quindle doctor' to check for issues\n");
  return {};
}

Result<void> InitPackage(const std::string& dir, Output& out) {
  out.Status(out.Banner("init --package") + "\n");
  for (const char* rel : {"quindle/public", "quindle/private"}) {
    if (auto r = fs::MkdirAll(path::Join(dir, rel)); !r) {
      return Wrapped(r, "creating " + std::string(rel));
    }
    out.Status("  " + out.Check() + " Created " + rel + "/\n");
  }
  if (auto r = WriteIfMissing(path::Join(dir, "quindle/public/consumer.md"), kConsumerSkill); !r) {
    return r;
  }
  if (auto r =
          WriteIfMissing(path::Join(dir, "quindle/private/dev-workflow.md"), kDevWorkflowSkill);
      !r) {
    return r;
  }
  if (auto r = AddQuindleToPackageJSON(path::Join(dir, "package.json")); !r) {
    out.Status("  " + out.Bang() + " Could not update package.json: " + r.error().message +
               "\n    Add \"quindle\": true manually to enable skill exports.\n");
  } else {
    out.Status("  " + out.Check() + " Added \"quindle\": true to package.json\n");
  }
  out.Status("\n" + out.Check() +
             " Package initialized for quindle exports.\n\nNext steps:\n"
             "  • Edit quindle/public/consumer.md\n"
             "  • Edit quindle/private/dev-workflow.md\n"
             "  • Run 'quindle refresh' in the repo root to index changes\n");
  return {};
}

}  // namespace

Result<void> AddQuindleToPackageJSON(const std::string& file) {
  auto data = fs::ReadRegularFile(file, scanner::kMaxPackageJsonBytes);
  if (!data) {
    if (fs::IsNotExist(data.error())) return Fail("package.json not found");
    return Forward(data);
  }
  const std::string& text = *data;
  if (HasQuindleMember(text)) return {};
  const size_t close = text.rfind('}');
  if (close == std::string::npos) return Fail("could not find closing brace in package.json");
  size_t last = close;
  while (last > 0 && std::string_view(" \t\n\r").find(text[last - 1]) != std::string_view::npos) {
    --last;
  }
  if (last == 0) return Fail("could not find opening brace in package.json");
  const char before = text[last - 1];
  const std::string insert = std::string(before == '{' ? "" : ",") + "\n  \"quindle\": true";
  return fs::WriteFileAtomic(file, text.substr(0, last) + insert + "\n" + text.substr(close));
}

// `package` wins over the other options: harness, yaml and yes are not handed to InitPackage and
// have no effect there.
Result<void> RunInit(const InitOptions& opts, Output& out) {
  const std::string dir = WorkingDir();
  if (opts.package) return InitPackage(dir, out);
  return InitRepo(dir, opts, out);
}

void AddInitCommand(CLI::App& app, Action& chosen) {
  auto opts = std::make_shared<InitOptions>();
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(
      app,
      {"init", "Initialize a repository for quindle",
       "Initialize a repository (or package) for quindle.\n\n"
       "For repos:\n"
       "  Creates quindle.json by default (or quindle.yaml with --yaml), skills/,\n"
       "  AGENTS.md, .quindle/, and optionally\n"
       "  configures MCP integration for the specified agent harness.\n\n"
       "For packages (--package):\n"
       "  Creates quindle/public/ and quindle/private/ directories and adds\n"
       "  \"quindle\": true to package.json.\n\n"
       "Flags:\n"
       "  --harness  Configure MCP for a specific harness (cursor, claude-code, windsurf,\n"
       "             codex, gemini, vscode)\n"
       "  --package  Initialize this directory as a skill-exporting package\n"
       "  --yaml     Generate quindle.yaml instead of the default quindle.json\n"
       "  --yes      Accept all defaults without prompting"},
      args);
  cmd->add_flag("-y,--yes", opts->yes, "Accept all defaults without prompting");
  cmd->add_flag("--package", opts->package, "Initialize as a skill-exporting package");
  cmd->add_option("--harness", opts->harness,
                  "Configure MCP for harness: cursor, claude-code, windsurf, codex, gemini, "
                  "vscode");
  cmd->add_flag("--yaml", opts->yaml, "Generate quindle.yaml instead of the default quindle.json");
  cmd->callback([opts, &chosen] { chosen = [opts](Output& out) { return RunInit(*opts, out); }; });
}

}  // namespace quindle::cli
