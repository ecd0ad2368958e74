/*
 * Runs ExtraKeys over whole skill texts and compares the kept lines byte for byte. The cases cover
 * what is kept and in what form, then the inputs that must give an empty string: no usable block,
 * a block that is no map, and a flow mapping.
 */
#include "intake/extra_keys.hpp"

#include <gtest/gtest.h>

namespace quindle::intake {
namespace {

TEST(ExtraKeysTest, KeepsTheOtherKeysAsWritten) {
  struct Case {
    std::string_view name, in, want;
  };
  // The record's own keys, such as name, description and topics, serve as separators here: each
  // must vanish together with its value lines and leave its neighbours whole. In the CRLF case the
  // wanted text has bare "\n", since lines are split and joined again.
  const Case cases[] = {
      {"scalars among known keys",
       "---\nname: a\nlicense: MIT  # SPDX\ndescription: d\ncompatibility: \"node >= 18\"\n---\nB",
       "license: MIT  # SPDX\ncompatibility: \"node >= 18\"\n"},
      {"block map and lists, indented or not",
       "---\nmetadata:\n  author: x\n  tags: {a: 1}\n\n  version: \"1.0\"\nallowed-tools:\n- Bash\n"
       "- Read\ntopics:\n  - t\nx-list:\n    - a\n---\nB",
       "metadata:\n  author: x\n  tags: {a: 1}\n\n  version: \"1.0\"\nallowed-tools:\n- Bash\n"
       "- Read\nx-list:\n    - a\n"},
      {"block scalars keep their lines",
       "---\nnotes: |\n  # not a comment\n  two\nname: a\nfolded: >-\n  one\n  two\n---\nB",
       "notes: |\n  # not a comment\n  two\nfolded: >-\n  one\n  two\n"},
      {"blank and comment lines after an entry are dropped",
       "---\n# header\nlicense: MIT\n\n# about the name\nname: a\nx: 1\n\n---\nB",
       "license: MIT\nx: 1\n"},
      {"keys differ from the record's by case", "---\nName: A\nname: a\n---\nB", "Name: A\n"},
      {"CRLF line ends", "---\r\nlicense: MIT\r\nmeta:\r\n  a: 1\r\nname: a\r\n---\r\nB",
       "license: MIT\nmeta:\n  a: 1\n"},
      {"only known keys", "---\nname: a\ntopics: [x]\n---\nB", ""},
      {"no block", "license: MIT\n", ""},
      {"block never closed", "---\nlicense: MIT\n", ""},
      {"block that does not parse", "---\nlicense: [MIT\n---\nB", ""},
      {"block that is no map", "---\n- license\n---\nB", ""},
      {"flow mapping", "---\n{license: MIT, name: a}\n---\nB", ""},
  };
  for (const auto& c : cases) {
    // Names the failing row, since all rows share one expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtraKeys(c.in), c.want);
  }
}

}  // namespace
}  // namespace quindle::intake
