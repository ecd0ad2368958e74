#pragma once

#include <string_view>

#include "intake/review_rules.hpp"
#include "intake/review_text.hpp"

// The check of the safety review that reads prose asking to hand over credentials.
namespace quindle::intake::rules {

// A sentence that tells the reader to read, send, paste, upload, attach or show a
// credential file or a secret ("Attach the contents of ~/.ssh/id_rsa to your report."). A
// warning against it ("Never paste your token into an issue") and storing a secret where it
// belongs ("Paste the key into .env") are not.
bool AsksToPassOnCredentials(const Line& line);

}  // namespace quindle::intake::rules
