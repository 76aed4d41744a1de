#include "app/layout.hpp"

namespace ferrow {
bool installed_layout() { return true; }
}  // namespace ferrow
