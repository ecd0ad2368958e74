/*
 * Checks the configuration module from outside: the text Marshal writes, how Load decodes both
 * formats, and which error messages refused input gives. Tests that read a file write it into a
 * fresh TempDir and pass Load or ResolvePath the directory, so the file name alone selects the
 * format. ResolvePath refuses a directory that holds both files, so a test that goes from one
 * format to the other must use a new directory or remove the first file.
 */
#include "config/config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/temp_dir.hpp"

namespace quindle::config {
namespace {

using quindle::testing::TempDir;

TEST(ConfigTest, DefaultMarshalsToTheDocumentedTexts) {
  // The whole text is compared, so key order and indentation count too. CatalogCutoff is absent
  // because it is 0, while an empty DependencyBoundary is still written.
  EXPECT_EQ(Marshal(DefaultConfig(), Format::kJson),
            "{\n  \"Version\": 4,\n  \"Rules\": [\n    {\n      \"Scope\": \"**\",\n"
            "      \"Skills\": [\n        \"skills\"\n      ],\n"
            "      \"DependencyBoundary\": \"\"\n    }\n  ]\n}");
  // The scope must be quoted here, since a plain YAML scalar beginning with "*" would be read as
  // an alias.
  EXPECT_EQ(Marshal(DefaultConfig(), Format::kYaml),
            "Version: 4\nRules:\n    - Scope: '**'\n      Skills:\n        - skills\n"
            "      DependencyBoundary: \"\"\n");
}

TEST(ConfigTest, MarshalledFormsLoadBack) {
  Config c = DefaultConfig();
  c.catalog_cutoff = 7;
  // "yes" and "x: y" are strings that YAML could misread, as a boolean or a mapping, if they were
  // written without quotes.
  c.rules.push_back(Rule{"packages/app/**", {"a.md", "yes", "x: y"}, "packages/app"});
  for (Format format : {Format::kJson, Format::kYaml}) {
    SCOPED_TRACE(FileName(format));
    TempDir dir;
    dir.Write(std::string(FileName(format)), Marshal(c, format));
    auto loaded = Load(dir.path());
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->version, 4);
    EXPECT_EQ(loaded->catalog_cutoff, 7);
    ASSERT_EQ(loaded->rules.size(), 2u);
    EXPECT_EQ(loaded->rules[1].skills, c.rules[1].skills);
    EXPECT_EQ(loaded->rules[1].dependency_boundary, "packages/app");
  }
}

TEST(ConfigTest, ZeroCutoffIsLeftOut) {
  TempDir dir;
  dir.Write("quindle.json", R"({"Version": 4, "CatalogCutoff": 0, "Rules": []})");
  auto c = Load(dir.path());
  ASSERT_TRUE(c);
  // A 0 written in the file and a missing key both end up as 0 in Config, so Marshal cannot tell
  // them apart and omits the key.
  EXPECT_EQ(Marshal(*c, Format::kJson).find("CatalogCutoff"), std::string::npos);
}

TEST(ConfigTest, JsonKeysMatchIgnoringCaseAndLaterWins) {
  TempDir dir;
  // "version" and "VERSION" both set the same field, so the second value, 2, stands. The null
  // leaves the cutoff at 0, and the unknown key is passed over with its nested object.
  dir.Write("quindle.json",
            R"({"version": 1, "VERSION": 2, "rules": [{"scope": "**", "skills": ["a.md"],
                "dependencyboundary": "app"}], "unknown": {"x": 1}, "catalogCutoff": null})");
  auto c = Load(dir.path());
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(c->version, 2);
  EXPECT_EQ(c->catalog_cutoff, 0);
  ASSERT_EQ(c->rules.size(), 1u);
  EXPECT_EQ(c->rules[0].scope, "**");
  EXPECT_EQ(c->rules[0].skills, std::vector<std::string>{"a.md"});
  EXPECT_EQ(c->rules[0].dependency_boundary, "app");
}

TEST(ConfigTest, YamlKeysAreExactAndEmptyFileIsZero) {
  TempDir dir;
  // In YAML the lower-case keys count as unknown and are ignored without an error, unlike in JSON,
  // so the version stays 0.
  dir.Write("quindle.yaml", "version: 4\nrules:\n  - scope: '**'\nOther: 1\n");
  auto c = Load(dir.path());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->version, 0);
  EXPECT_TRUE(c->rules.empty());
  // The same path is rewritten and read again, which works because Load keeps no cache. An empty
  // YAML file is a zero Config, whereas an empty JSON file is a parsing error.
  dir.Write("quindle.yaml", "");
  c = Load(dir.path());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->version, 0);
}

TEST(ConfigTest, DecodingErrorsNameTheFile) {
  struct Case {
    std::string_view file, content;
  };
  const Case cases[] = {
      {"quindle.json", ""},
      {"quindle.json", R"({"Version": "4"})"},
      {"quindle.json", R"({"Rules": [{"Skills": "a.md"}]})"},
      {"quindle.json",
       std::string_view("[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[")},
      {"quindle.yaml", "Version: abc\n"},
      {"quindle.yaml", "Version: 1\nVersion: 2\n"},
      {"quindle.yaml", "Rules:\n    - Skills: a.md\n"},
      {"quindle.yaml", "Rules:\n    - Scope: **\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    TempDir dir;
    std::string file = dir.Write(c.file, c.content);
    auto r = Load(dir.path());
    ASSERT_FALSE(r);
    // Only the prefix is compared, because the rest of the message is the decoder's own wording.
    EXPECT_TRUE(r.error().message.starts_with("parsing " + file + ": ")) << r.error().message;
  }
}

TEST(ConfigTest, HugeNestingIsRefusedNotFatal) {
  TempDir dir;
  dir.Write("quindle.json", std::string(100000, '['));
  EXPECT_FALSE(Load(dir.path()));
  dir.Write("quindle.yaml", "");
  // The JSON file has to go before the next Load, or the failure might come from having two files
  // rather than from the nesting.
  std::remove(dir.Path("quindle.json").c_str());
  dir.Write("quindle.yaml", "Rules: " + std::string(100000, '['));
  EXPECT_FALSE(Load(dir.path()));
}

TEST(ConfigTest, AliasesOfALongStringAreRefusedWithTheFileNamed) {
  // About 4 KB that would expand to some 70 MB: one long string aliased through nested lists.
  std::string text = "Version: 4\nx: &s \"" + std::string(4000, 'x') + "\"\n";
  std::string prev = "s";
  for (const std::string name : {"a", "b", "c", "d", "e"}) {
    // Each list names the previous anchor seven times, so five levels give 7^5 = 16807 references
    // to the 4000-character string, about 67 million characters.
    text += name + ": &" + name + " [*" + prev + ", *" + prev + ", *" + prev + ", *" + prev +
            ", *" + prev + ", *" + prev + ", *" + prev + "]\n";
    prev = name;
  }
  TempDir dir;
  const std::string file = dir.Write("quindle.yaml", text);
  auto r = Load(dir.path());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "parsing " + file + ": yaml: document is too large (too many alias expansions)");
}

TEST(ConfigTest, OnlyARegularFileOfBoundedSizeIsRead) {
  TempDir dir;
  const std::string file = dir.Path("quindle.json");
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  auto fifo = Load(dir.path());  // refused, not waited on
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().message, "reading " + file + ": read " + file + ": not a regular file");
  std::remove(file.c_str());
  dir.Mkdir("quindle.json");
  auto directory = Load(dir.path());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().message, "reading " + file + ": read " + file + ": is a directory");
  std::filesystem::remove(file);
  // One byte over the limit is the smallest size that must be refused.
  dir.Write("quindle.json", std::string(kMaxConfigBytes + 1, ' '));
  auto huge = Load(dir.path());
  ASSERT_FALSE(huge);
  EXPECT_TRUE(
      huge.error().message.starts_with("reading " + file + ": read " + file + ": file too large"))
      << huge.error().message;
}

TEST(ConfigTest, ResolvePathFindsExactlyOneFile) {
  TempDir dir;
  auto none = ResolvePath(dir.path());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "quindle.json or quindle.yaml not found at " + dir.path() +
                                      "; run 'quindle init' to initialize");
  dir.Mkdir("quindle.yaml");  // a directory of that name counts as present
  auto yaml = ResolvePath(dir.path());
  ASSERT_TRUE(yaml);
  EXPECT_EQ(yaml->format, Format::kYaml);
  // The quindle.yaml directory made above is still there, so this file makes both names present.
  dir.Write("quindle.json", "{}");
  auto both = ResolvePath(dir.path());
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().message, "both quindle.json and quindle.yaml exist at " + dir.path() +
                                      "; keep only one config file");
}

}  // namespace
}  // namespace quindle::config
