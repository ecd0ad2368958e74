#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace quindle::config {

// The two forms of the configuration file.
enum class Format { kJson, kYaml };

inline constexpr std::string_view kJsonFile = "quindle.json";
inline constexpr std::string_view kYamlFile = "quindle.yaml";

// The file that holds the configuration in `format`: kJsonFile or kYamlFile.
std::string_view FileName(Format format);

// Configuration files larger than this are refused with a read error rather than read.
inline constexpr size_t kMaxConfigBytes = size_t{16} * 1024 * 1024;

struct Rule {
  std::string scope;  // glob over repository-relative paths; "**" is everything
  // Entries relative to the root: a skill file, a directory (every skill below it), or a glob
  // pattern ("*", "?", "[", "{") standing for the skill files it matches.
  std::vector<std::string> skills;
  std::string dependency_boundary;  // a Node.js project directory, or empty

  bool operator==(const Rule&) const = default;
};

struct Config {
  int64_t version = 0;
  int64_t catalog_cutoff = 0;  // 0 or less means the default of 40
  std::vector<Rule> rules;

  bool operator==(const Config&) const = default;
};

struct Resolved {
  std::string path;
  Format format;
};

// Finds quindle.json or quindle.yaml in `root`. Fails when neither or both exist.
Result<Resolved> ResolvePath(const std::string& root);

// Reads and decodes the configuration at `root`; fails with "reading <file>: ..." or
// "parsing <file>: ..." naming the file. Anything but a regular file of at most kMaxConfigBytes
// is a read error, so a FIFO or a link to a device cannot stall or exhaust the program.
// Nothing is cached: every call reads the file again.
Result<Config> Load(const std::string& root);

// Encodes a configuration as JSON (two-space indent, no final newline) or YAML (four-space
// indent, final newline).
std::string Marshal(const Config& config, Format format);

// Version 4 with one rule: scope "**" listing the skills/ directory.
Config DefaultConfig();

}  // namespace quindle::config
