#pragma once

#include <string_view>

#include "base/result.hpp"
#include "intake/folder.hpp"

namespace quindle::intake {

// The files of a skill archive (.tar.gz or .zip, the archive's root being the skill's folder).
// Refused whole: an entry whose path is absolute or climbs out with "..", a symbolic or hard
// link, a device or other special entry, more than kMaxFolderFiles files or kMaxFolderBytes
// unpacked (a decompression bomb is stopped as it inflates), and an archive without SKILL.md
// at its root.
Result<Folder> UnpackArchive(std::string_view bytes);

}  // namespace quindle::intake
