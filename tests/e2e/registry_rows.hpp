#pragma once

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::testing {

// One line per registry row, as `query --json` reports it:
// "<path> | <name> | <visibility> | <package>@<version> | <scope>, <scope>".
inline std::string RowLine(const nlohmann::json& r) {
  std::string line = r["path"].get<std::string>() + " | " + r.value("name", "") + " | " +
                     r["visibility"].get<std::string>() + " | " + r.value("package", "") + "@" +
                     r.value("version", "");
  std::string scopes;
  for (const auto& s : r.value("scopes", nlohmann::json::array())) {
    scopes += (scopes.empty() ? "" : ", ") + s.get<std::string>();
  }
  return line + " | " + scopes;
}

// The rows of the skills that apply to any of `paths`, each once, in path order, followed by a
// line with the number of skills in the whole registry, so a row that none of the paths reach
// still shows as a difference.
inline std::string RegistryRows(const TempDir& dir, const std::vector<std::string>& paths) {
  std::map<std::string, std::string> rows;
  for (const std::string& p : paths) {
    ProcessResult r =
        RunQuindle({"query", "--json", "--format", "summary", "--path", p}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
    if (!doc.is_object() || !doc.contains("results")) continue;
    for (const auto& item : doc["results"]) rows[item["path"]] = RowLine(item);
  }
  ProcessResult vocabulary = RunQuindle({"query", "--json"}, dir.path());
  nlohmann::json doc = nlohmann::json::parse(vocabulary.out, nullptr, false);
  std::string out;
  for (const auto& [path, line] : rows) out += line + "\n";
  const int64_t total = doc.is_object() && doc.contains("vocabulary")
                            ? doc["vocabulary"].value("total_skills", int64_t{-1})
                            : -1;
  return out + "total " + std::to_string(total) + "\n";
}

// The paths of the skills that a query for `path` returns, in the order given.
inline std::vector<std::string> PathLookup(const TempDir& dir, const std::string& path) {
  ProcessResult r =
      RunQuindle({"query", "--json", "--format", "summary", "--path", path}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
  std::vector<std::string> out;
  if (!doc.is_object() || !doc.contains("results")) return out;
  for (const auto& item : doc["results"]) out.push_back(item["path"]);
  return out;
}

}  // namespace quindle::testing
