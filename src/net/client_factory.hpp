#pragma once
// Picks the client class for an account.

#include <memory>

#include "model/account.hpp"
#include "net/bluesky_client.hpp"
#include "net/client.hpp"
#include "net/mastodon_client.hpp"

namespace ferrow {

// A BlueskyClient (with the session callback and the Bluesky addresses) for a "bluesky" account,
// else a MastodonClient with its options; the callback is not used for Mastodon.
std::shared_ptr<SocialClient> create_client(const Account& account,
                                            SessionChangedCallback session_changed = {},
                                            BlueskyClientOptions bluesky_options = {},
                                            MastodonClientOptions mastodon_options = {});

}  // namespace ferrow
