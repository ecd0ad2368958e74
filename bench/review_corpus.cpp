// Counts what the safety review finds in a folder of real skills: for every check, the files
// it flags and the lines it finds. With --list it also prints each finding after its file's
// path, so every one can be read and judged. When DIR has a MANIFEST.tsv, the files are the
// rows of kind "skill" (column corpus_path); otherwise every .md file below DIR.
//   review_corpus DIR [--list]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "intake/review.hpp"

namespace fs = std::filesystem;

namespace {

// The check a finding belongs to: the text before its detail or its quoted line.
std::string CheckOf(const std::string& finding) {
  const size_t cut = finding.find_first_of("(:");
  if (cut == std::string::npos || finding.starts_with("potential prompt injection")) return finding;
  std::string name = finding.substr(0, cut);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// How many lines a finding stands for: one, or the count of a "N more line(s)" summary.
size_t LinesOf(const std::string& finding) {
  const size_t at = finding.rfind(": ");
  if (at != std::string::npos && finding.ends_with(" more line(s)")) {
    return std::stoul(finding.substr(at + 2));
  }
  return 1;
}

// The skills that DIR/MANIFEST.tsv lists; empty without one.
std::vector<fs::path> FromManifest(const fs::path& dir) {
  std::ifstream in(dir / "MANIFEST.tsv");
  std::vector<fs::path> files;
  std::string line;
  std::vector<std::string> header;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
    if (header.empty()) {
      header = cells;
      continue;
    }
    std::map<std::string, std::string> at;
    for (size_t i = 0; i < cells.size() && i < header.size(); ++i) at[header[i]] = cells[i];
    if (at["kind"] == "skill") files.push_back(dir / at["corpus_path"]);
  }
  return files;
}

struct Tally {
  std::set<std::string> files;
  size_t lines = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: review_corpus DIR [--list]\n");
    return 2;
  }
  const fs::path dir = argv[1];
  const bool list = argc > 2 && std::string(argv[2]) == "--list";
  std::vector<fs::path> files = FromManifest(dir);
  if (files.empty()) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.is_regular_file() && entry.path().extension() == ".md") {
        files.push_back(entry.path());
      }
    }
  }
  std::sort(files.begin(), files.end());
  std::map<std::string, Tally> tallies;
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    const std::string rel = fs::relative(path, dir).string();
    for (const std::string& finding : quindle::intake::ReviewContent(content)) {
      Tally& t = tallies[CheckOf(finding)];
      t.files.insert(rel);
      t.lines += LinesOf(finding);
      if (list) std::printf("%s: %s\n", rel.c_str(), finding.c_str());
    }
  }
  std::printf("%zu files\n%-60s %6s %6s\n", files.size(), "check", "files", "lines");
  for (const auto& [check, t] : tallies) {
    std::printf("%-60s %6zu %6zu\n", check.c_str(), t.files.size(), t.lines);
  }
  return 0;
}
