#pragma once

#include <string>
#include <string_view>

namespace ferrow {

// The media type of a file name's extension (any case), or empty when the extension is unknown.
std::string media_type_for_path(std::string_view path);

}  // namespace ferrow
