// Bluesky posts and bios are plain text: what reads them must not take "<" or "&" for markup.

#include <gtest/gtest.h>

#include "compose/posting.hpp"
#include "net/bluesky_client.hpp"
#include "render/rows.hpp"
#include "support/store_fixture.hpp"

namespace ferrow {
namespace {

// Both tests hand their JSON straight to the client's converters, so the account needs no token
// and nothing has to listen at its address.
BlueskyClient offline_client() {
  Account account;
  account.instance = "http://127.0.0.1:9";
  account.platform = "bluesky";
  return BlueskyClient(account, {}, {"", "", "https://web.test/"});
}

TEST(BlueskyPlainTextTest, UserRowShowsTheBioAsWritten) {
  BlueskyClient client = offline_client();
  Json account = client.profile_to_account(
      {{"did", "did:plc:ann"}, {"handle", "ann.test"}, {"description", "a < b & <i>c</i>"}});
  testing::StoreFixture fixture;
  fixture.add_account("1", "Me", "bluesky");
  RowRenderer rows(fixture.store, [] { return true; });
  const std::size_t post_column = 1;
  // The handle, a full stop and the bio are joined as they are; stripping markup would turn
  // "<i>c</i>" into "c" and fail here.
  EXPECT_EQ(rows.user_result_columns(account)[post_column], "@ann.test. a < b & <i>c</i>");
}

TEST(BlueskyPlainTextTest, HandlesInAPostAreFoundWhereHtmlWouldSeeATag) {
  BlueskyClient client = offline_client();
  Json post = {{"uri", "at://did:plc:ann/app.bsky.feed.post/1"},
               {"author", {{"did", "did:plc:ann"}, {"handle", "ann.test"}}},
               {"record",
                {{"text",
                  "a < b & <i>c</i> mail <bob@example.social>\n<p "
                  "class=\"quote-inline\">@carol.test</p>"}}}};
  EXPECT_EQ(user_choices_from_status(client.status_from_post(post), "https://bsky.social"),
            (std::vector<std::string>{"ann.test", "bob@example.social", "carol.test"}));
}

}  // namespace
}  // namespace ferrow
