// The Mastodon sign-in steps against a loopback server.
#include <gtest/gtest.h>

#include "app/accounts/account_flow.hpp"
#include "base/url.hpp"
#include "net/http.hpp"
#include "net/mastodon_client.hpp"
#include "support/test_server.hpp"

namespace ferrow {
namespace {

using testing::ScriptedResponse;
using testing::TestServer;

// Registration runs before any token exists, so the request has to carry everything in its form.
// The test reads the recorded request back from the loopback server, and an Authorization value of
// "" means no credentials went along.
TEST(MastodonSignIn, RegistersTheProgramWithoutAToken) {
  TestServer server;
  server.on("POST", "/api/v1/apps",
            ScriptedResponse{200, R"({"client_id":"abc","client_secret":"xyz","id":"1"})"});
  const MastodonApp app =
      register_mastodon_app(server.url(), "FerrowSocial", "https://site.example");
  EXPECT_EQ(app.client_id, "abc");
  EXPECT_EQ(app.client_secret, "xyz");
  const auto request = server.last();
  EXPECT_EQ(request.param("client_name"), "FerrowSocial");
  EXPECT_EQ(request.param("redirect_uris"), "urn:ietf:wg:oauth:2.0:oob");
  EXPECT_EQ(request.param("scopes"), "read write follow");
  EXPECT_EQ(request.param("website"), "https://site.example");
  EXPECT_EQ(request.header("Authorization"), "");
  // A substring search leaves room for a parameter such as a charset after the media type.
  EXPECT_NE(request.header("Content-Type").find("application/x-www-form-urlencoded"),
            std::string::npos);
}

// Two failures are told apart here: an error status surfaces as HttpError with that status kept,
// while a 200 whose JSON lacks client_secret still throws, so a half-filled MastodonApp is never
// returned.
TEST(MastodonSignIn, ARefusedOrIncompleteRegistrationFails) {
  TestServer server;
  server.on("POST", "/api/v1/apps", ScriptedResponse{422, R"({"error":"Validation failed"})"});
  try {
    register_mastodon_app(server.url(), "FerrowSocial", "");
    // ADD_FAILURE records the failure without leaving the test, so the second half still runs.
    ADD_FAILURE() << "accepted";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status(), 422);
  }
  // Scripting the same route again has to take over from the 422 answer for this half to reach the
  // parsing of a 200.
  server.on("POST", "/api/v1/apps", ScriptedResponse{200, R"({"client_id":"abc"})"});
  EXPECT_THROW(register_mastodon_app(server.url(), "FerrowSocial", ""), std::runtime_error);
}

TEST(MastodonSignIn, PkceChallengeIsTheS256OfTheVerifier) {
  // RFC 7636, appendix B.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const std::string verifier = make_pkce_verifier();
  // 43 is the shortest verifier length the RFC permits, and the set below is its full permitted
  // alphabet.
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_EQ(verifier.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
            std::string::npos);
  // A constant verifier would pass both checks above, so two calls must also differ.
  EXPECT_NE(verifier, make_pkce_verifier());
}

// PKCE only where the server's metadata (RFC 8414) lists S256; a server without the document
// does not take it.
TEST(MastodonSignIn, PkceIsUsedOnlyWhereTheServerAdvertisesS256) {
  struct Case {
    ScriptedResponse metadata;
    bool s256;
  };
  // Only an array that contains "S256" counts. The bare string "S256" is the tricky row: the text
  // is there but the type is wrong, so the answer is false. A 404 or a body that is not JSON also
  // gives false instead of an exception.
  const std::vector<Case> cases = {
      {{200, R"({"code_challenge_methods_supported":["plain","S256"]})"}, true},
      {{200, R"({"code_challenge_methods_supported":["plain"]})"}, false},
      {{200, R"({"issuer":"https://social.example"})"}, false},
      {{200, R"({"code_challenge_methods_supported":"S256"})"}, false},
      {{404, R"({"error":"Not Found"})"}, false},
      {{200, "<html>not json</html>", "text/html"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metadata.body);
    // A new server for each row starts the request count at zero, which the check for exactly one
    // request depends on.
    TestServer server;
    server.on("GET", "/.well-known/oauth-authorization-server", c.metadata);
    EXPECT_EQ(mastodon_supports_pkce_s256(server.url()), c.s256);
    EXPECT_EQ(server.count("GET", "/.well-known/oauth-authorization-server"), 1u);
    EXPECT_EQ(server.last().header("Authorization"), "");
  }
  // A server that cannot be reached says so rather than passing for one without PKCE.
  std::string closed;
  {
    // The inner scope destroys the server while its address lives on in the outer string, leaving
    // a URL where nothing listens.
    TestServer gone;
    closed = gone.url();
  }
  EXPECT_THROW(mastodon_supports_pkce_s256(closed), NetworkError);
}

TEST(MastodonSignIn, AuthorizeAddressAsksForACodeOutOfBand) {
  const std::string url = mastodon_authorize_url("https://social.example", "id with space");
  const auto parts = parse_url(url);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->host, "social.example");
  EXPECT_EQ(parts->path, "/oauth/authorize");
  // The whole query is compared, so parameter order and escaping are both fixed: a space becomes
  // %20 rather than a plus sign, and each colon becomes %3A. With no third argument, no challenge
  // parameters appear.
  EXPECT_EQ(parts->query,
            "response_type=code&client_id=id%20with%20space"
            "&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&scope=read%20write%20follow");
  EXPECT_NE(mastodon_authorize_url("https://social.example", "id", "CH")
                .find("&code_challenge=CH&code_challenge_method=S256"),
            std::string::npos);
}

// Both calls go through the functions held by the service object, so its wiring is tested along
// with the requests. The token returned by the first step is the input of the second.
TEST(MastodonSignIn, CodeBecomesATokenAndTheTokenNamesTheAccount) {
  TestServer server;
  server.on("POST", "/oauth/token",
            ScriptedResponse{200, R"({"access_token":"tok","token_type":"Bearer"})"});
  server.on("GET", "/api/v1/accounts/verify_credentials",
            ScriptedResponse{200, R"({"id":"109","acct":"alice"})"});
  const MastodonSignInService service = real_mastodon_sign_in();
  const std::string token = service.exchange_code(server.url(), {"abc", "xyz"}, "the code",
                                                  "the verifier", OOB_REDIRECT_URI);
  EXPECT_EQ(token, "tok");
  // This must be taken before verify_credentials runs, because last() then yields the GET request.
  const auto exchange = server.last();
  EXPECT_EQ(exchange.param("client_id"), "abc");
  EXPECT_EQ(exchange.param("client_secret"), "xyz");
  EXPECT_EQ(exchange.param("redirect_uri"), "urn:ietf:wg:oauth:2.0:oob");
  EXPECT_EQ(exchange.param("grant_type"), "authorization_code");
  EXPECT_EQ(exchange.param("code"), "the code");
  EXPECT_EQ(exchange.param("scope"), "read write follow");
  EXPECT_EQ(exchange.param("code_verifier"), "the verifier");
  // The client id and secret travel in the form, so no Authorization header is expected until
  // there is a token.
  EXPECT_EQ(exchange.header("Authorization"), "");

  const Json me = service.verify_credentials(server.url(), token);
  EXPECT_EQ(text_field(me, "acct"), "alice");
  EXPECT_EQ(server.last().header("Authorization"), "Bearer tok");
}

TEST(MastodonSignIn, AWrongCodeOrAnAnswerWithoutTokenFails) {
  TestServer server;
  server.on("POST", "/oauth/token", ScriptedResponse{400, R"({"error":"invalid_grant"})"});
  try {
    exchange_mastodon_code(server.url(), {"abc", "xyz"}, "");
    ADD_FAILURE() << "accepted";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status(), 400);
  }
  // param_values tells a parameter sent empty, {""}, from one not sent, an empty list. The empty
  // code is still sent for the server to judge, while the omitted verifier leaves no parameter at
  // all.
  EXPECT_EQ(server.last().param_values("code"), std::vector<std::string>{""});
  EXPECT_TRUE(server.last().param_values("code_verifier").empty());
  server.on("POST", "/oauth/token", ScriptedResponse{200, R"({"token_type":"Bearer"})"});
  EXPECT_THROW(exchange_mastodon_code(server.url(), {"abc", "xyz"}, "c"), std::runtime_error);
}

// The callback runs once for the 401 and the caller still gets the HttpError. The 500 throws the
// same type but leaves the count at 1, so the callback depends on the status and not on the
// exception.
TEST(MastodonSignIn, ARefusedTokenIsReportedBeforeTheErrorGoesOn) {
  TestServer server;
  server.on("GET", "/api/v1/timelines/home", ScriptedResponse{401, R"({"error":"revoked"})"});
  server.on("GET", "/api/v1/lists", ScriptedResponse{500, "{}"});
  int refused = 0;
  Account account;
  account.instance = server.url();
  account.access_token = "old";
  MastodonClientOptions options;
  // The lambda holds a reference to refused, which is declared before the client and therefore
  // outlives it.
  options.token_refused = [&] { ++refused; };
  MastodonClient client(account, options);
  EXPECT_THROW(client.timeline("Home"), HttpError);
  EXPECT_EQ(refused, 1);
  EXPECT_THROW(client.lists(), HttpError);  // other failures are not a refused token
  EXPECT_EQ(refused, 1);
}

}  // namespace
}  // namespace ferrow
