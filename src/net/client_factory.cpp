/*
 * Branches once on the account's kind and hands the new client out as a shared SocialClient,
 * moving the by-value callback and options in; arguments the chosen branch does not need are
 * dropped.
 */
#include "net/client_factory.hpp"

namespace ferrow {

std::shared_ptr<SocialClient> create_client(const Account& account,
                                            SessionChangedCallback session_changed,
                                            BlueskyClientOptions bluesky_options,
                                            MastodonClientOptions mastodon_options) {
  if (account.is_bluesky())
    return std::make_shared<BlueskyClient>(account, std::move(session_changed),
                                           std::move(bluesky_options));
  return std::make_shared<MastodonClient>(account, std::move(mastodon_options));
}

}  // namespace ferrow
