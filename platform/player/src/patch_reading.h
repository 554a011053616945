// The two ways parse_patch reads a patch file's text, which holds no NUL byte: streamed an entry
// at a time when the text is laid out as the host saves it and holds no fault, else through a tree
// of the whole text, which takes any text and names its first fault. Both give the same patch.
#pragma once

#include "maxplayer/patch.h"

#include <optional>
#include <string>
#include <string_view>

namespace maxplayer {

// The patch, or nothing when the text is not laid out so, is not JSON or holds a fault.
std::optional<patch> streamed_patch(std::string_view text);
// The patch or its first fault, file naming the file in it.
outcome<patch, patch_error> patch_from_tree(std::string_view text, const std::string& file);

}  // namespace maxplayer
