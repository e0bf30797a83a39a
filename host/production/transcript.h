// From the recogniser's segment texts to the transcript: checked as UTF-8, joined in order,
// with white space trimmed at both ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "../result.h"

namespace kalemba {

// Joins the segments with nothing between them and trims Unicode White_Space at both ends.
// A missing segment text (null) or one that is not valid UTF-8 is answered with a description
// of that failure alone.
Result<std::string> join_segments(const std::vector<const char*>& segments);

bool is_valid_utf8(std::string_view text);

// `text` (valid UTF-8) without Unicode White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace kalemba
