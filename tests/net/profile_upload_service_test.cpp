/*
 * Sends profile edits and image uploads through the Mastodon and Bluesky clients to a loopback
 * server, then checks the recorded requests. Each fixture owns a server, a temporary directory and
 * a client whose account points at that server, so tests share no state. A test scripts the
 * answers it needs, writes small fake image files, calls the client and reads back what was sent.
 * Tests of refused input instead require an exception and an empty request list, which shows that
 * the check comes before any network traffic.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "net/bluesky_client.hpp"
#include "net/bluesky_test_account.hpp"
#include "net/mastodon_client.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

namespace ferrow {
namespace {

using testing::RecordedRequest;
using testing::ScriptedResponse;
using testing::TempDir;
using testing::TestServer;

std::string write_file(const TempDir& dir, const std::string& name, const std::string& bytes) {
  // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
  // the file closed before the path is returned. Binary mode keeps them unchanged on every
  // platform.
  std::ofstream(dir / name, std::ios::binary) << bytes;
  return (dir / name).string();
}

class MastodonProfileTest : public ::testing::Test {
 protected:
  // make_account() runs in the initializer list and reads server_.url(), so it needs server_ to be
  // constructed already.
  MastodonProfileTest() : client_(make_account()) {
    server_.on("PATCH", "/api/v1/accounts/update_credentials",
               ScriptedResponse{200, R"({"id":"42"})"});
  }
  Account make_account() {
    Account account;
    account.instance = server_.url();
    account.access_token = "secret-token";
    account.account_id = "42";
    return account;
  }
  // Members are built in declaration order, not in initializer order: server_ must stay above
  // client_, or the account would take its address from an unconstructed server.
  TestServer server_;
  TempDir dir_;
  MastodonClient client_;
};

TEST_F(MastodonProfileTest, OnlyTheChangedPartsAreSentAsAForm) {
  ProfileUpdate update;
  update.display_name = "Zoë";
  client_.update_profile(update);
  RecordedRequest sent = server_.last();
  EXPECT_EQ(sent.method, "PATCH");
  // Comparing the whole body proves that no unset field was sent. The ë is the two UTF-8 bytes C3
  // AB, each percent-encoded.
  EXPECT_EQ(sent.body, "display_name=Zo%C3%AB");

  ProfileUpdate fields;
  fields.fields = std::vector<std::pair<std::string, std::string>>{{"Web", "z.test"}};
  client_.update_profile(fields);
  sent = server_.last();
  EXPECT_EQ(sent.param("fields_attributes[0][name]"), "Web");
  EXPECT_EQ(sent.param("fields_attributes[0][value]"), "z.test");
  // The rows the list no longer has are cleared by blank slots.
  EXPECT_EQ(sent.param_values("fields_attributes[3][name]"), (std::vector<std::string>{""}));
  // Unset texts must be absent, not blank: this update sets only the rows, and an empty list shows
  // that neither name was sent.
  EXPECT_TRUE(sent.param_values("display_name").empty());
  EXPECT_TRUE(sent.param_values("note").empty());
}

// Setting an image path switches the request from a plain form to multipart, still as a PATCH,
// with the changed text as another part beside the file.
TEST_F(MastodonProfileTest, ImagesGoAsMultipartPatchWithTheChangedTexts) {
  ProfileUpdate update;
  update.note = "Bio";
  update.avatar_path = write_file(dir_, "me.png", "PNGDATA");
  client_.update_profile(update);
  const RecordedRequest sent = server_.last();
  EXPECT_EQ(sent.method, "PATCH");
  EXPECT_EQ(sent.header("authorization"), "Bearer secret-token");
  // The header also carries the multipart boundary, so only the media type is searched for.
  EXPECT_NE(sent.header("content-type").find("multipart/form-data"), std::string::npos);
  EXPECT_EQ(sent.param("avatar"), "PNGDATA");
  // The test server exposes the file name of a part under the part's name plus ".filename"; only
  // the base name is expected, without the temporary directory.
  EXPECT_EQ(sent.param("avatar.filename"), "me.png");
  EXPECT_EQ(sent.param("note"), "Bio");
  EXPECT_TRUE(sent.param_values("display_name").empty());
  EXPECT_TRUE(sent.param_values("header").empty());
}

// The file exists and is readable, so the refusal is about its type and not about a failed read.
TEST_F(MastodonProfileTest, AnImageOfTheWrongTypeIsRefusedBeforeAnyRequest) {
  ProfileUpdate update;
  update.header_path = write_file(dir_, "notes.txt", "text");
  EXPECT_THROW(client_.update_profile(update), std::invalid_argument);
  EXPECT_TRUE(server_.requests().empty());
}

class BlueskyBlobTest : public ::testing::Test {
 protected:
  BlueskyBlobTest() : client_(make_account()) {}
  Account make_account() { return testing::bluesky_test_account(server_.url()); }
  // Builds an upload answer around the given cid, which is inserted unescaped and so must be plain
  // text. Type and size are fixed at image/png and 7, the length of PNGDATA; the test that uploads
  // a JPG gets the same values and checks only the link.
  static std::string blob_answer(const std::string& cid) {
    return R"({"blob":{"$type":"blob","ref":{"$link":")" + cid +
           R"("},"mimeType":"image/png","size":7}})";
  }
  // The same order rule holds here: client_ takes its account from server_.url(), so server_ comes
  // first.
  TestServer server_;
  TempDir dir_;
  BlueskyClient client_;
};

TEST_F(BlueskyBlobTest, ATooLargeImageIsRefusedWithItsSizeBeforeAnyRequest) {
  // 1500000 / 1048576 is about 1.43, shown as 1.4 MB. The limit in the message, 976.6 KB, is what
  // 1000000 bytes gives when divided by 1024.
  const std::string big = write_file(dir_, "big.jpg", std::string(1500000, 'x'));
  try {
    client_.upload_media(big, "alt");
    FAIL() << "no refusal";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "big.jpg is 1.4 MB, over the limit of 976.6 KB.");
  }
  EXPECT_TRUE(server_.requests().empty());
}

// Posting an image takes two calls: upload_media sends the raw bytes and returns an id, and
// post_status turns that id into an embed. The alt text is given at upload but the upload body
// holds only the file, so it has to reappear in the record through the id alone.
TEST_F(BlueskyBlobTest, PostImagesAreUploadedAsBlobsAndEmbeddedWithTheirAltText) {
  server_.on("POST", "/xrpc/com.atproto.repo.uploadBlob", ScriptedResponse{200, blob_answer("c1")});
  server_.on("POST", "/xrpc/com.atproto.repo.createRecord",
             ScriptedResponse{200, R"({"uri":"at://did:plc:me/app.bsky.feed.post/1","cid":"p"})"});
  const Json media = client_.upload_media(write_file(dir_, "cat.png", "PNGDATA"), "A cat");
  const RecordedRequest upload = server_.last();
  EXPECT_EQ(upload.header("content-type"), "image/png");
  EXPECT_EQ(upload.header("authorization"), "Bearer access-1");
  EXPECT_EQ(upload.body, "PNGDATA");

  StatusDraft draft;
  draft.text = "Look";
  draft.media_ids = {text_field(media, "id")};
  client_.post_status(draft);
  // Picking the request by method and path keeps this independent of whatever else the client
  // sends while posting.
  const Json record =
      Json::parse(server_.requests("POST", "/xrpc/com.atproto.repo.createRecord").at(0).body);
  const Json& embed = record["record"]["embed"];
  EXPECT_EQ(embed["$type"], "app.bsky.embed.images");
  EXPECT_EQ(embed["images"][0]["alt"], "A cat");
  EXPECT_EQ(embed["images"][0]["image"]["ref"]["$link"], "c1");
}

// Saving is a read, change and write of the whole record. The description and banner were not set
// in the update, so they must come back from the record read first; a put without them would erase
// them.
TEST_F(BlueskyBlobTest, ProfileSaveKeepsTheRecordAndChangesOnlyWhatWasSet) {
  server_.on("GET", "/xrpc/com.atproto.repo.getRecord",
             ScriptedResponse{200, R"({"uri":"at://x","cid":"old",
               "value":{"$type":"app.bsky.actor.profile","displayName":"Me","description":"Bio",
                        "banner":{"ref":{"$link":"b0"}}}})"});
  server_.on("POST", "/xrpc/com.atproto.repo.uploadBlob", ScriptedResponse{200, blob_answer("a1")});
  server_.on("POST", "/xrpc/com.atproto.repo.putRecord", ScriptedResponse{200, "{}"});
  ProfileUpdate update;
  update.display_name = "New Me";
  update.avatar_path = write_file(dir_, "me.jpg", "JPG");
  client_.update_profile(update);
  const RecordedRequest get = server_.requests("GET", "/xrpc/com.atproto.repo.getRecord").at(0);
  EXPECT_EQ(get.param("collection"), "app.bsky.actor.profile");
  EXPECT_EQ(get.param("rkey"), "self");
  const Json put =
      Json::parse(server_.requests("POST", "/xrpc/com.atproto.repo.putRecord").at(0).body);
  EXPECT_EQ(put["repo"], "did:plc:me");
  // swapRecord repeats the cid of the record that was read, so the server can reject the write if
  // the profile changed in between.
  EXPECT_EQ(put["swapRecord"], "old");
  EXPECT_EQ(put["record"]["displayName"], "New Me");
  EXPECT_EQ(put["record"]["description"], "Bio");
  EXPECT_EQ(put["record"]["avatar"]["ref"]["$link"], "a1");
  EXPECT_EQ(put["record"]["banner"]["ref"]["$link"], "b0");
}

// Two kinds of refusal: extra field rows are a feature this client does not support, while a GIF
// header is an invalid argument. The single check at the end covers both calls, since neither may
// have sent anything.
TEST_F(BlueskyBlobTest, ProfileRefusalsComeBeforeAnyRequest) {
  ProfileUpdate fields;
  fields.fields = std::vector<std::pair<std::string, std::string>>{{"a", "b"}};
  EXPECT_THROW(client_.update_profile(fields), UnsupportedFeatureError);
  ProfileUpdate gif;
  gif.header_path = write_file(dir_, "h.gif", "GIF");
  EXPECT_THROW(client_.update_profile(gif), std::invalid_argument);
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace ferrow
