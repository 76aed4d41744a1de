#pragma once
// The protected store opened on a worker: finding a keyring takes round trips on the session
// bus, which the window does not wait for.

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/secret_store.hpp"

namespace ferrow {

// The layered store over the private file at `file` (platform::make_layered_secret_store), whose
// system store `open_system` opens on a worker thread (it may give none). What only the file
// answers (damaged(), uses_private_file(), move_file()) never waits for the opening; a call that
// needs the system store waits until it is open, or opens it on the calling thread when the
// worker has not begun. After stop_waiting() nothing waits for it any more.
std::unique_ptr<platform::SecretStore> open_secret_store_in_background(
    std::function<std::unique_ptr<platform::SecretStore>()> open_system,
    std::filesystem::path file);

}  // namespace ferrow
