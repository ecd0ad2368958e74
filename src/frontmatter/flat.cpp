// The fast path for frontmatter. It accepts a deliberately narrow subset of YAML, block
// mappings and sequences of simple scalars as skills write them, and refuses everything else,
// so that a block it reads means the same to it as to the YAML decoder; the differential fuzz
// target and the corpus test hold it to that.

#include "frontmatter/flat.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "frontmatter/flat_scalar.hpp"

namespace quindle::frontmatter {

namespace {

using flat::Value;

// Real frontmatter is a few kilobytes at most; past this the YAML decoder's own limits (its
// node budget) could come into play, so such blocks are left to it.
constexpr size_t kMaxText = size_t{64} * 1024;

// A line without its indentation (spaces only) and without the "\r" of a CRLF line end.
// Blank lines have no text.
struct Line {
  size_t indent = 0;
  std::string_view text;
};

std::vector<Line> SplitLines(std::string_view s) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos <= s.size()) {
    size_t eol = s.find('\n', pos);
    if (eol == std::string_view::npos) eol = s.size();
    std::string_view raw = s.substr(pos, eol - pos);
    pos = eol + 1;
    // A "\r" that ends the text is a line break of its own to the YAML decoder, as "\n" is.
    const bool cr_ends_text = eol == s.size() && !raw.empty() && raw.back() == '\r';
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    Line line;
    while (line.indent < raw.size() && raw[line.indent] == ' ') ++line.indent;
    line.text = raw.substr(line.indent);
    lines.push_back(line);
    if (cr_ends_text) lines.push_back(Line{});
  }
  return lines;
}

bool IsSequenceItem(std::string_view text) {
  return text == "-" || text.starts_with("- ");
}

bool IsComment(const Line& line) {
  return !line.text.empty() && line.text[0] == '#';
}

class Reader {
 public:
  explicit Reader(std::string_view yaml_text) : lines_(SplitLines(yaml_text)) {}

  std::optional<Frontmatter> Record() {
    Frontmatter fm;
    if (!Mapping(0, &fm) || !AtEnd() || keys_.empty()) return std::nullopt;
    for (auto& [key, value] : metadata_) {
      if (!IsMetadataRecordKey(key) || std::find(keys_.begin(), keys_.end(), key) != keys_.end()) {
        continue;
      }
      if (value.kind == Value::Kind::kText) FillFromMetadata(fm, key, &value.text, nullptr);
      if (value.kind == Value::Kind::kList) FillFromMetadata(fm, key, nullptr, &value.items);
    }
    return fm;
  }

 private:
  // Passes over blank lines and whole-line comments; true when no line is left.
  bool AtEnd() {
    while (next_ < lines_.size() && (lines_[next_].text.empty() || IsComment(lines_[next_]))) {
      ++next_;
    }
    return next_ == lines_.size();
  }

  // The entries of a block mapping whose keys stand at `indent`. With `record`, the top
  // level: each record key fills its field, and a repeated key is for the decoder to report.
  // The entries of the mapping right under the top-level "metadata" key are kept in metadata_.
  std::optional<Value> Mapping(size_t indent, Frontmatter* record) {
    const bool is_metadata = std::exchange(metadata_next_, false);
    while (!AtEnd() && lines_[next_].indent >= indent) {
      const Line line = lines_[next_++];
      const size_t k = flat::KeyLength(line.text);
      if (line.indent != indent || k == 0) return std::nullopt;
      const std::string_view key = line.text.substr(0, k);
      std::string_view rest = line.text.substr(k + 1);
      while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
      metadata_next_ = record != nullptr && key == "metadata";
      std::optional<Value> value = EntryValue(rest, indent);
      metadata_next_ = false;
      if (!value) return std::nullopt;
      if (is_metadata) metadata_.emplace_back(key, *value);
      if (record && !Store(key, *value, *record)) return std::nullopt;
    }
    Value out;
    out.kind = Value::Kind::kOther;
    return out;
  }

  bool Store(std::string_view key, Value& v, Frontmatter& fm) {
    for (std::string_view seen : keys_) {
      if (seen == key) return false;
    }
    keys_.push_back(key);
    const Field field = FieldFor(fm, key);
    if (field.text) {
      if (v.kind != Value::Kind::kNull && v.kind != Value::Kind::kText) return false;
      *field.text = std::move(v.text);
    }
    if (field.list) {
      if (v.kind != Value::Kind::kNull && v.kind != Value::Kind::kList) return false;
      *field.list = std::move(v.items);
    }
    return true;
  }

  // The value of a mapping entry at `indent`, from what follows its key's ":".
  std::optional<Value> EntryValue(std::string_view rest, size_t indent) {
    if (rest.empty()) return NestedNode(indent, true);
    if (rest[0] == '|' || rest[0] == '>') return BlockScalar(rest, indent);
    std::optional<Value> value = flat::ParseValue(rest);
    if (!value) return std::nullopt;
    if (next_ < lines_.size() && !lines_[next_].text.empty() && lines_[next_].indent > indent) {
      return value->plain ? PlainContinued(*value->plain, indent) : std::nullopt;
    }
    return value;
  }

  // A plain scalar whose more indented lines continue it, each line break read as a space.
  std::optional<Value> PlainContinued(std::string_view first, size_t indent) {
    Value out;
    out.kind = Value::Kind::kText;
    out.text = std::string(first);
    while (next_ < lines_.size() && !lines_[next_].text.empty() && lines_[next_].indent > indent) {
      std::string_view text = lines_[next_++].text;
      if (!flat::IsPlainContinuation(text)) return std::nullopt;
      while (text.back() == ' ') text.remove_suffix(1);
      out.text += ' ';
      out.text += text;
    }
    return out;
  }

  // What follows a key or a "-" with nothing after it: a block collection on the next lines,
  // or null. A sequence may stand at its key's own indentation (`compact`).
  std::optional<Value> NestedNode(size_t indent, bool compact) {
    if (AtEnd()) return Value{};
    const Line& line = lines_[next_];
    if (line.indent > indent) {
      if (IsSequenceItem(line.text)) return Sequence(line.indent);
      if (flat::KeyLength(line.text) > 0) return Mapping(line.indent, nullptr);
      if (!flat::IsPlainContinuation(line.text)) return std::nullopt;
      // A plain scalar that starts on the next line.
      std::string_view first = lines_[next_++].text;
      while (first.back() == ' ') first.remove_suffix(1);
      std::optional<Value> value = PlainContinued(first, indent);
      if (value && value->text == first && flat::IsNullWord(first)) return Value{};
      return value;
    }
    if (compact && line.indent == indent && IsSequenceItem(line.text)) return Sequence(indent);
    return Value{};
  }

  // The items of a block sequence whose "-" stand at `indent`: a list when every item is a
  // scalar.
  std::optional<Value> Sequence(size_t indent) {
    metadata_next_ = false;
    Value out;
    out.kind = Value::Kind::kList;
    while (!AtEnd() && lines_[next_].indent >= indent) {
      Line& line = lines_[next_];
      if (line.indent != indent) return std::nullopt;
      if (!IsSequenceItem(line.text)) break;
      std::string_view rest = line.text.substr(1);
      size_t spaces = 0;
      while (spaces < rest.size() && rest[spaces] == ' ') ++spaces;
      rest.remove_prefix(spaces);
      std::optional<Value> item;
      if (rest.empty()) {
        ++next_;
        item = NestedNode(indent, false);
      } else if (flat::KeyLength(rest) > 0) {
        // "- key: value" opens a mapping whose keys stand where this one does.
        line = Line{indent + 1 + spaces, rest};
        item = Mapping(line.indent, nullptr);
      } else {
        ++next_;
        item = flat::ParseValue(rest);
        if (item && next_ < lines_.size() && !lines_[next_].text.empty() &&
            lines_[next_].indent > indent) {
          return std::nullopt;
        }
      }
      if (!item) return std::nullopt;
      if (item->kind == Value::Kind::kText || item->kind == Value::Kind::kNull) {
        out.items.push_back(std::move(item->text));
      } else {
        out.kind = Value::Kind::kOther;
      }
    }
    return out;
  }

  // "|" or ">" and the more indented lines that follow.
  std::optional<Value> BlockScalar(std::string_view header_text, size_t indent) {
    const std::optional<flat::BlockHeader> header = flat::ParseBlockHeader(header_text);
    // The content's indentation is that of its first line, which must not be blank.
    if (!header || next_ == lines_.size() || lines_[next_].text.empty() ||
        lines_[next_].indent <= indent) {
      return std::nullopt;
    }
    std::vector<flat::ContentLine> content;
    const std::optional<size_t> last = BlockContent(indent, content);
    if (!last) return std::nullopt;
    next_ = *last + 1;
    std::optional<std::string> text =
        flat::BlockScalarValue(*header, content, *last + 1 < lines_.size());
    if (!text) return std::nullopt;
    Value out;
    out.kind = Value::Kind::kText;
    out.text = std::move(*text);
    return out;
  }

  // The lines of a block scalar in a mapping at `indent`, from the next line on; returns the
  // index of the last line that is not blank.
  std::optional<size_t> BlockContent(size_t indent, std::vector<flat::ContentLine>& content) {
    const size_t content_indent = lines_[next_].indent;
    size_t last = next_;
    size_t i = next_;
    for (; i < lines_.size(); ++i) {
      const Line& line = lines_[i];
      if (line.text.empty()) {
        if (line.indent > content_indent) return std::nullopt;
        content.push_back({});
        continue;
      }
      if (line.indent < content_indent) {
        if (line.indent > indent) return std::nullopt;
        break;
      }
      content.push_back({line.indent - content_indent, line.text});
      last = i;
    }
    // yaml-cpp reads a line of spaces that ends the text as a space of a folded scalar.
    if (i == lines_.size() && last + 1 < i && lines_.back().indent > 0) return std::nullopt;
    return last;
  }

  std::vector<Line> lines_;
  size_t next_ = 0;
  std::vector<std::string_view> keys_;
  // Set while the value of the top-level "metadata" key is read, until its mapping starts.
  bool metadata_next_ = false;
  std::vector<std::pair<std::string_view, Value>> metadata_;
};

}  // namespace

std::optional<Frontmatter> ParseFlat(std::string_view yaml_text) {
  if (yaml_text.size() > kMaxText || !flat::HasOnlyPlainCharacters(yaml_text)) {
    return std::nullopt;
  }
  return Reader(yaml_text).Record();
}

}  // namespace quindle::frontmatter
