// Reading shell assignments of a workflow configuration as plain text, the
// way the shell would split them, without running anything. Pure C++.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plixa::launcher {

// `text` up to a trailing shell comment: a "#" that follows a blank or a tab
// outside single and double quotes ("RESOL=255 # c" keeps "RESOL=255 ").
// A "#" inside a word ("a#b") or inside quotes stays.
std::string_view without_trailing_comment(std::string_view text);

// The items of an array line such as MARS_RETRIEVALS=("O3" "NO2"): the texts
// between pairs of double quotes, paired from the left, unchanged (blanks
// inside the quotes stay). An empty pair "" is no item and still consumes
// its two quotes.
std::vector<std::string> double_quoted_items(std::string_view text);

}  // namespace plixa::launcher
