// Query paths as agents and users give them: RepoRelativePath makes any path repository-
// relative and clean, or says it lies outside. Input: the path, optionally a 0 byte and a
// root (default "/repo").
#include "fuzz/fuzz_support.hpp"
#include "query/query.hpp"

using namespace quindle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [raw, root] = fuzz::SplitFirst(fuzz::AsText(data, size), '\0', "/repo");
  const query::RelativePath rel = query::RepoRelativePath(raw, root);
  if (rel.outside) {
    fuzz::Require(rel.path.empty(), "a path outside gives no path");
    return 0;
  }
  const std::string& p = rel.path;
  if (root.empty() && p.starts_with("/")) return 0;  // no root to be relative to: kept as given
  fuzz::Require(!p.starts_with("/"), "paths are relative");
  fuzz::Require(p.find('\\') == std::string::npos, "separators are slashes");
  std::string_view body = p;
  if (body.ends_with("/")) body.remove_suffix(1);  // a directory keeps its slash
  fuzz::Require(body.find("//") == std::string_view::npos, "no empty segments");
  for (std::string_view seg : fuzz::Fields(body, '/')) {
    if (body.empty()) break;
    fuzz::Require(seg != "." && seg != ".." && !seg.empty(), "no dot segments");
  }
  const query::RelativePath again = query::RepoRelativePath(p, root);
  fuzz::Require(!again.outside && again.path == p, "a cleaned path stays as it is");
  return 0;
}
