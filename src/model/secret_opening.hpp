#pragma once
// The protected store opened on a worker: finding a keyring takes round trips on the session
// bus, which the window does not wait for.

#include <functional>
#include <memory>

#include "platform/secret_store.hpp"

namespace ferrow {

// A store that opens with `open` on a worker thread and behaves as the store it opened; each
// call waits until it is open (or opens it on the calling thread when the worker has not begun).
std::unique_ptr<platform::SecretStore> open_secret_store_in_background(
    std::function<std::unique_ptr<platform::SecretStore>()> open);

}  // namespace ferrow
