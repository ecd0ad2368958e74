/*
 * Derives from a skill's address what to fetch and where to store it. NormalizeGitHubURL rewrites
 * the address for fetching; SkillVendorDir builds the directory from SanitizeSource's result.
 * SkillFilenameFromURL works on the address as given, without that clean-up, and its result can go
 * to TestFileName.
 */
#include "intake/address.hpp"

#include "base/path.hpp"
#include "base/text.hpp"

namespace quindle::intake {

Result<std::string> NormalizeGitHubURL(std::string_view url) {
  const std::string prefix = "https://" + std::string(kGitHubHost) + "/";
  if (!url.starts_with(prefix)) return std::string(url);
  std::string_view rest = url.substr(prefix.size());
  std::string_view pieces[3];
  // Each of the three pieces must be followed by a slash: "o/r/blob/main/a.md" gives "o", "r",
  // "blob" and leaves "main/a.md", while "o/r/blob" runs out of slashes and comes back unchanged.
  for (std::string_view& piece : pieces) {
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::string(url);
    piece = rest.substr(0, slash);
    rest.remove_prefix(slash + 1);
  }
  const std::string_view owner = pieces[0], repo = pieces[1], kind = pieces[2];
  if (kind == "blob") {
    return "https://" + std::string(kGitHubRawHost) + "/" + std::string(owner) + "/" +
           std::string(repo) + "/" + std::string(rest);
  }
  if (kind == "tree") {
    return Fail(
        "github /tree/ URLs return an HTML directory listing, not a file; pass the file's raw URL "
        "(https://" +
        std::string(kGitHubRawHost) + "/<owner>/<repo>/<ref>/<path>) or the /blob/ URL");
  }
  return std::string(url);
}

std::string SanitizeSource(std::string_view url) {
  if (url.starts_with("https://")) {
    url.remove_prefix(8);
  } else if (url.starts_with("http://")) {
    url.remove_prefix(7);
  }
  std::string out(url);
  for (char& c : out) {
    if (c == '?' || c == '#' || c == ':') c = '_';
  }
  return out;
}

Result<std::string> SkillVendorDir(std::string_view root, std::string_view url) {
  const std::string source = SanitizeSource(url);
  // Checks the same string that is joined below. As "?" does not end the path, "a.md?p=../../x"
  // splits into "a.md_p=..", ".." and "x", and the second piece is refused.
  for (const std::string& segment : text::Split(source, '/')) {
    if (segment == "." || segment == "..") {
      return Fail("address " + text::Quote(url) +
                  " has a \".\" or \"..\" segment, which would misplace the skill outside "
                  "its vendor directory — pass the address without it");
    }
  }
  // Join drops the empty segments of "//" and cannot be turned absolute by its second part.
  return path::Join(root, "quindle/vendor", source);
}

std::string SkillFilenameFromURL(std::string_view url) {
  std::string name;
  // Skipping empty segments lets "a/b/" give "b". A query or fragment stays in the name.
  for (const std::string& segment : text::Split(url, '/')) {
    if (!segment.empty()) name = segment;
  }
  return WithMdExtension(name);
}

std::string WithMdExtension(std::string_view name) {
  if (name.ends_with(".md")) return std::string(name);
  return std::string(name) + ".md";
}

std::string TestFileName(std::string_view skill_name) {
  // Removing the extension first keeps "a.md" from becoming "a.md.test.md"; a name without it
  // works as well.
  if (skill_name.ends_with(".md")) skill_name.remove_suffix(3);
  return std::string(skill_name) + ".test.md";
}

}  // namespace quindle::intake
