/*
 * Turns package.json and pnpm-workspace.yaml text into plain structures, and works out where
 * installed packages lie and which of them are really sources of the repository. Decoding is
 * strict for names, versions and dependency maps, where a wrong type fails the whole document, and
 * lenient for workspace patterns and the opt-in value, where unusable parts are dropped. The
 * opt-in value is carried undecoded in PackageJSON until ParseQuindleExport interprets it. The
 * functions share no state, so they can be called in any order.
 */
#include "scanner/node_package.hpp"

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/platform.hpp"
#include "base/text.hpp"
#include "base/yaml.hpp"
#include "scanner/skill_tree.hpp"

namespace quindle::scanner {

namespace {

// Worded like the base decoders' own type errors.
Error KindError(const json::Node& n, std::string_view field, std::string_view want) {
  // Numbers are quoted with their text, so a dependency "a": 1 gives "cannot unmarshal number 1
  // into field dependencies of type string"; the field is the map's name, not the key "a".
  std::string what(n.KindName());
  if (what == "number") what += " " + n.text;
  return Error{"cannot unmarshal " + what + " into field " + std::string(field) + " of type " +
               std::string(want)};
}

// A map of names to version ranges; a null value reads as the empty range.
Result<void> ReadStringMap(const json::Node& n, std::string_view field,
                           std::map<std::string, std::string>& out) {
  // Cleared before the null check, so null leaves an empty map whatever `out` held. On an error
  // `out` keeps the members read so far; DecodePackageJSON then drops the whole package.
  out.clear();
  if (n.IsNull()) return {};
  if (!n.IsObject()) return std::unexpected(KindError(n, field, "map[string]string"));
  for (const auto& [key, value] : n.members) {
    if (value.IsNull()) {
      out[key] = "";
    } else if (value.IsString()) {
      out[key] = value.text;
    } else {
      return std::unexpected(KindError(value, field, "string"));
    }
  }
  return {};
}

}  // namespace

Result<PackageJSON> DecodePackageJSON(std::string_view text) {
  auto doc = json::Parse(text);
  if (!doc) return Forward(doc);
  // A null document would decode to an empty package; a boundary whose package.json says
  // nothing useful is a mistake worth reporting, so only an object is accepted.
  if (!doc->IsObject()) {
    return Fail("cannot unmarshal " + std::string(doc->KindName()) +
                " into package.json of type object");
  }
  PackageJSON pj;
  if (const json::Node* n = json::FindMember(*doc, "name")) {
    if (auto r = json::ReadString(*n, "name", pj.name); !r) return Forward(r);
  }
  if (const json::Node* n = json::FindMember(*doc, "version")) {
    if (auto r = json::ReadString(*n, "version", pj.version); !r) return Forward(r);
  }
  if (const json::Node* n = json::FindMember(*doc, "dependencies")) {
    if (auto r = ReadStringMap(*n, "dependencies", pj.dependencies); !r) return Forward(r);
  }
  if (const json::Node* n = json::FindMember(*doc, "devDependencies")) {
    if (auto r = ReadStringMap(*n, "devDependencies", pj.dev_dependencies); !r) {
      return Forward(r);
    }
  }
  // Copied, because the node belongs to `doc`, which ends with this function. Its type is not
  // checked here, so an odd value cannot fail the decoding.
  if (const json::Node* n = json::FindMember(*doc, "quindle")) pj.quindle = *n;
  if (const json::Node* n = json::FindMember(*doc, "workspaces")) {
    if (n->IsObject()) n = json::FindMember(*n, "packages");
    if (n != nullptr && n->IsArray()) {
      for (const json::Node& item : n->items) {
        if (item.IsString()) pj.workspaces.push_back(item.text);
      }
    }
  }
  return pj;
}

Result<PackageJSON> ReadPackageJSON(const std::string& path) {
  auto text = fs::ReadRegularFile(path, kMaxPackageJsonBytes);
  if (!text) return Forward(text);
  return DecodePackageJSON(*text);
}

QuindleExport ParseQuindleExport(const std::optional<json::Node>& value) {
  if (!value) return {};
  if (value->type == json::Node::Type::kBool) {
    if (value->boolean) return {true, "quindle"};
    return {};
  }
  if (!value->IsObject()) return {};
  const json::Node* p = json::FindMember(*value, "path");
  if (p == nullptr || !p->IsString() || p->text.empty()) return {};
  return {true, p->text};
}

Result<std::vector<std::string>> ReadPnpmWorkspace(const std::string& dir) {
  const std::string file = path::Join(dir, "pnpm-workspace.yaml");
  auto text = fs::ReadRegularFile(file, kMaxPackageJsonBytes);
  if (!text) {
    // Only a missing file means no patterns; other read failures are returned with the file's path
    // added.
    if (fs::IsNotExist(text.error())) return std::vector<std::string>{};
    return Wrapped(text, "reading " + file);
  }
  auto doc = yaml::ParseFirstDocument(*text);
  if (!doc) return Wrapped(doc, "parsing " + file);
  std::vector<std::string> out;
  // An empty document has no node to look at, so this test must come before the kind is read.
  if (!*doc || (*doc)->kind != yaml::Node::Kind::kMap) return out;
  for (const auto& [key, value] : (*doc)->entries) {
    if (key.value != "packages" || value.kind != yaml::Node::Kind::kSequence) continue;
    for (const yaml::Node& item : value.items) {
      if (item.kind == yaml::Node::Kind::kScalar) out.push_back(item.value);
    }
  }
  return out;
}

std::vector<std::string> NodeModulesDirs(const std::string& dir, const std::string& repo_root) {
  const std::string start = path::Clean(dir);
  const std::string root = path::Clean(repo_root);
  auto rel = path::Rel(root, start);
  if (!rel || path::EscapesUp(*rel)) return {path::Join(start, "node_modules")};
  std::vector<std::string> out;
  // The repository root does not end the climb; the top directory does, being its own parent. From
  // /w/repo/app the candidates are /w/repo/app/node_modules, /w/repo/node_modules, /w/node_modules
  // and /node_modules.
  for (std::string current = start;;) {
    std::string candidate = path::Join(current, "node_modules");
    if (fs::IsDir(candidate)) out.push_back(std::move(candidate));
    std::string parent = path::Dir(current);
    if (parent == current) break;
    current = std::move(parent);
  }
  return out;
}

std::optional<std::string> DevelopedIn(const std::string& package_dir,
                                       const std::string& repo_root) {
  if (!platform::IsLink(package_dir)) return std::nullopt;
  const std::optional<std::string> real = platform::RealPath(package_dir);
  if (!real) return std::nullopt;
  // The root is resolved as well: if /link leads to /data, a target /data/repo/libs/x would seem
  // to lie outside /link/repo, but against /data/repo it is "libs/x".
  const std::optional<std::string> real_root = platform::RealPath(repo_root);
  if (!real_root) return std::nullopt;
  auto rel = path::Rel(*real_root, *real);
  if (!rel || path::EscapesUp(*rel)) return std::nullopt;
  const std::string slashed = path::ToSlash(*rel);
  // Whole elements are compared, so "libs/node_modules_old/x" still counts as developed here while
  // "libs/node_modules/x" does not.
  for (const std::string& element : text::Split(slashed, '/')) {
    if (element == "node_modules") return std::nullopt;
  }
  return slashed;
}

bool HasSkillFolders(const std::string& dir) {
  return !SkillFoldersIn(dir).empty();
}

}  // namespace quindle::scanner
