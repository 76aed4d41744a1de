#pragma once

namespace ferrow {
// Which data layout this binary was linked with (see src/CMakeLists.txt). Defined by exactly one
// of app/layout/portable.cpp and app/layout/installed.cpp.
bool installed_layout();
}  // namespace ferrow
