#include "registry/signature.hpp"

#include <openssl/sha.h>

#include "registry/stmt.hpp"
#include "registry/unmapped.hpp"

namespace quindle::registry {

namespace {

struct Section {
  std::string_view tag;
  std::string_view sql;
  int columns;
};

// Every section is ordered by all of its own fields, so the stream does not depend on row ids
// or on the order in which a refresh inserted the rows.
constexpr Section kSections[] = {
    {"skills;",
     "\n\t\tSELECT\n\t\t\tpath,\n\t\t\tcontent,\n\t\t\tCOALESCE(package_name,''),\n"
     "\t\t\tCOALESCE(package_ver,''),\n\t\t\tvisibility,\n\t\t\tsource_type\n"
     "\t\tFROM skills\n\t\tORDER BY path\n\t",
     6},
    {"topics;",
     "\n\t\tSELECT s.path, st.topic\n\t\tFROM skill_topics st\n"
     "\t\tJOIN skills s ON s.id = st.skill_id\n\t\tORDER BY s.path, st.topic\n\t",
     2},
    {"tags;",
     "\n\t\tSELECT s.path, st.tag\n\t\tFROM skill_tags st\n"
     "\t\tJOIN skills s ON s.id = st.skill_id\n\t\tORDER BY s.path, st.tag\n\t",
     2},
    {"scopes;",
     "\n\t\tSELECT s.path, sc.scope\n\t\tFROM skill_scopes sc\n"
     "\t\tJOIN skills s ON s.id = sc.skill_id\n\t\tORDER BY s.path, sc.scope\n\t",
     2},
    {"tests;",
     "\n\t\tSELECT\n\t\t\ts.path,\n\t\t\tt.name,\n\t\t\tt.prompt,\n"
     "\t\t\tCOALESCE(t.extra_skills,''),\n\t\t\tt.criteria\n\t\tFROM skill_tests t\n"
     "\t\tJOIN skills s ON s.id = t.skill_id\n"
     "\t\tORDER BY s.path, t.name, t.prompt, t.extra_skills, t.criteria\n\t",
     5},
};

std::string Hex(const unsigned char* bytes, unsigned n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size_t{n} * 2);
  for (unsigned i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xf];
  }
  return out;
}

}  // namespace

void SignatureWriteField(std::string& buffer, std::string_view value) {
  buffer += std::to_string(value.size());
  buffer += ':';
  buffer += value;
  buffer += ';';
}

Result<void> WriteSignatureStream(Registry& registry,
                                  const std::function<void(std::string_view)>& sink) {
  auto snapshot = registry.Snapshot();
  if (!snapshot) return Forward(snapshot);
  std::string record;
  for (const Section& section : kSections) {
    sink(section.tag);
    auto stmt = Stmt::Prepare(registry, section.sql);
    if (!stmt) return Forward(stmt);
    while (true) {
      auto row = stmt->Step();
      if (!row) return Forward(row);
      if (!*row) break;
      record.clear();
      for (int c = 0; c < section.columns; ++c) SignatureWriteField(record, stmt->Text(c));
      sink(record);
    }
  }
  return {};
}

std::string Sha256Hex(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  return Hex(md, SHA256_DIGEST_LENGTH);
}

// SHA256_Init and its companions: OpenSSL 3 marks them deprecated in favour of EVP but still
// provides them, and EVP finds a digest through the provider machinery, which would link
// megabytes of unused algorithms into a statically linked binary.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Result<std::string> Signature(Registry& registry) {
  // The signature reads every row once; mapping the file would keep all of it resident.
  UnmappedReads unmapped(registry);
  SHA256_CTX ctx;
  if (SHA256_Init(&ctx) != 1) return Fail("computing SHA-256: cannot initialise digest");
  // The stream is hashed as it is produced rather than buffered: it holds every skill's body.
  bool ok = true;
  auto written = WriteSignatureStream(registry, [&](std::string_view piece) {
    ok = ok && SHA256_Update(&ctx, piece.data(), piece.size()) == 1;
  });
  if (!written) return Forward(written);
  unsigned char md[SHA256_DIGEST_LENGTH];
  if (!ok || SHA256_Final(md, &ctx) != 1) return Fail("computing SHA-256: digest failed");
  return Hex(md, SHA256_DIGEST_LENGTH);
}
#pragma GCC diagnostic pop

}  // namespace quindle::registry
