#include "app/layout.hpp"

namespace ferrow {
bool installed_layout() { return false; }
}  // namespace ferrow
