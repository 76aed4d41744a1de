#pragma once

namespace ferrow::platform {

// Keeps the process out of core dumps and crash reports: its memory holds access tokens and
// client secrets. Called first in main; never fails loudly.
void disable_process_dumps();

}  // namespace ferrow::platform
