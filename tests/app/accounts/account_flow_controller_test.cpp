// The account flows through MainFrame with scripted dialogs, a scripted sign-in service and a
// loopback server for the accounts' own requests.
#include "app/accounts/account_flow.hpp"

#include <deque>
#include <mutex>

#include <gtest/gtest.h>

#include <httplib.h>

#include "app/data_folder.hpp"
#include "app/main_frame.hpp"
#include "base/files.hpp"
#include "model/json_files.hpp"
#include "net/http.hpp"
#include "support/frame_fixture.hpp"
#include "support/test_server.hpp"
#include "timelines/filters.hpp"

namespace ferrow {
namespace {

using testing::Log;
using testing::RecordedRequest;
using testing::ScriptedResponse;
using testing::settings_folder;

// Compares whole lines and says nothing of order or number; tests that care about those count the
// lines or compare the whole log.
bool has(const Log& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The account dialogs scripted on top of the usual answers. Logged as well: "add dialog TYPE
// INSTANCE", "code dialog", "manage [LABEL]...", "password TITLE: LABEL", "busy TEXT", "busy
// gone".
struct ScriptedPrompts : testing::FakePrompts {
  using FakePrompts::FakePrompts;
  // Logs from its destructor, so "busy gone" marks the moment the flow lets go of the indicator.
  // The log is held by reference and has to outlive it.
  struct Busy : BusyIndicator {
    explicit Busy(Log& sink) : log(sink) {}
    ~Busy() override { log.push_back("busy gone"); }
    Log& log;
  };

  // The form is recorded before anything is answered, so forms counts each opening of the dialog.
  // An empty queue and a queued nullopt both mean Cancel, which lets a test without a script start
  // a frame and have the first dialog go away.
  std::optional<AddAccountAnswer> ask_add_account(const AddAccountForm& form) override {
    forms.push_back(form);
    note("add dialog " + form.account_type + " " + form.instance);
    if (adds.empty()) return std::nullopt;
    auto answer = adds.front();
    adds.pop_front();
    return answer;
  }
  // The answer has two possible sources. If the hook is set and a code arrives through `arrival`
  // while it runs, that code wins and the queue is left alone. Otherwise the next queued code is
  // returned, and an empty queue cancels.
  std::optional<std::string> ask_authorization_code(const std::function<void()>& again,
                                                    CodeArrival& arrival) override {
    note("code dialog");
    from_browser.push_back(arrival.expected_from_browser());
    if (while_code_dialog_open) {
      std::string filled;
      arrival.listen([&](const std::string& code) { filled = code; });
      while_code_dialog_open();
      // The listener writes to `filled` by reference, and that string ends with this block, so it
      // has to be taken off before leaving.
      arrival.listen(nullptr);
      if (!filled.empty()) return filled;
    }
    if (open_again) again();
    if (codes.empty()) return std::nullopt;
    auto code = codes.front();
    codes.pop_front();
    return code;
  }
  // An empty queue gives a default-made answer. The test that scripts one removal and no close
  // relies on that to end the loop.
  ManageAccountsAnswer run_manage_accounts(const std::vector<std::string>& labels) override {
    std::string line = "manage";
    for (const std::string& label : labels) line += " [" + label + "]";
    note(line);
    if (manage.empty()) return {};
    auto answer = manage.front();
    manage.pop_front();
    return answer;
  }
  std::optional<std::string> ask_password(const std::string& title,
                                          const std::string& label) override {
    note("password " + title + ": " + label);
    return password;
  }
  // The indicator has no button here: the cancel callback is kept, and a test presses Cancel by
  // calling cancel_busy.
  std::unique_ptr<BusyIndicator> show_busy(const std::string&, const std::string& text,
                                           std::function<void()> on_cancel) override {
    note("busy " + text);
    cancel_busy = std::move(on_cancel);
    return std::make_unique<Busy>(*log_);
  }

  bool open_again = false;
  // Runs while the code dialog is open (the browser's turn); a code that arrives meanwhile is
  // the dialog's answer.
  std::function<void()> while_code_dialog_open;
  // A queued nullopt is a dialog the user cancelled. Answers are taken from the front, one for
  // each opening.
  std::deque<std::optional<AddAccountAnswer>> adds;
  std::vector<AddAccountForm> forms;
  std::deque<std::optional<std::string>> codes;
  // Whether each code dialog was told the code comes back from the browser by itself.
  std::vector<bool> from_browser;
  std::deque<ManageAccountsAnswer> manage;
  // Not consumed by being asked: the same answer is given until a test changes it. Unset means
  // cancelled, while "" is an entered but empty password.
  std::optional<std::string> password;
  std::function<void()> cancel_busy;
};

// Tells the fixture which frame is alive, whose queued saves a file check waits for.
struct Frame : testing::RecordingFrame {
  Frame(Services services, MainView& view, Log& sink, Frame** live)
      : RecordingFrame(std::move(services), view, sink), live_(live) {
    *live_ = this;
  }
  ~Frame() override {
    // Two frames can overlap, as when a test makes a second one while the first still lives. The
    // later one then owns the pointer, and the earlier one must not clear it when it goes.
    if (*live_ == this) *live_ = nullptr;
  }
  Frame** live_;
};

// The account type stays at its default, which the flow treats as Mastodon. The instance is passed
// on exactly as typed, untidied.
AddAccountAnswer mastodon_answer(const std::string& instance) {
  AddAccountAnswer answer;
  answer.instance = instance;
  return answer;
}

// The index is a zero-based row in the labels the dialog was given; -1 stands for nothing
// selected.
ManageAccountsAnswer manage_answer(ManageAccountsAction action, int index = -1) {
  return {action, index};
}

// Gives the flow two separate partners. Sign-in steps call the functions in service_, which log
// what they are given, while requests of accounts already stored go over HTTP to server_. A test
// queues its answers in prompts_, makes a frame, and lets run_pending() or settle() move the flow
// on before it reads log_ and the store.
class AccountFlowTest : public testing::FrameFixtureWith<ScriptedPrompts> {
 protected:
  AccountFlowTest() {
    // The accounts' own requests: empty timelines, and who is signed in.
    server_.otherwise([](const RecordedRequest&) { return ScriptedResponse{200, "[]"}; });
    server_.on("GET", "/api/v1/accounts/verify_credentials", [this](const RecordedRequest&) {
      // A test may replace the answer while the server is giving it, hence the lock here and in
      // answer_own_account().
      std::lock_guard lock(own_mutex_);
      return own_answer_;
    });
    service_.register_app = [this](const std::string& base, const std::string& website,
                                   const std::string& redirect_uris) {
      log_.push_back("register " + base + " " + website);
      redirect_uris_.push_back(redirect_uris);
      // The error stays set after it is thrown, so a second registration with other redirect
      // addresses fails in the same way.
      if (register_error) std::rethrow_exception(register_error);
      return MastodonApp{"cid", "csecret"};
    };
    service_.exchange_code = [this](const std::string& base, const MastodonApp& app,
                                    const std::string& code, const std::string& verifier,
                                    const std::string& redirect_uri) {
      log_.push_back("token " + base + " " + app.client_id + " " + code);
      token_redirects_.push_back(redirect_uri);
      verifiers_.push_back(verifier);
      // Only the code "wrong" is refused. Any other code becomes part of its token, so "fresh"
      // gives "token-fresh" and the stored account shows which code was exchanged.
      if (code == "wrong") throw HttpError(400, "Bad Request", {}, "{}");
      return std::string("token-") + code;
    };
    service_.verify_credentials = [this](const std::string&, const std::string& token) {
      log_.push_back("verify " + token);
      return me_;
    };
    // PKCE is on unless a test says otherwise, so sign-ins normally carry a verifier.
    service_.supports_pkce = [](const std::string&) { return true; };
  }

  // Accounts on the loopback server, ids 1..count, named user1...
  void write_accounts(int count) {
    // A frame still alive would otherwise write its queued list over this one.
    if (last_frame_) last_frame_->store().flush_saves();
    Json list = Json::array();
    for (int i = 1; i <= count; ++i) {
      const std::string n = std::to_string(i);
      Json record = testing::mastodon_record(server_.url(), n, "user" + n, "token" + n);
      // Differs from the "cid" that a new registration returns, so a logged "token" line shows
      // which registration the exchange used.
      record["client_id"] = "stored-id";
      record["client_secret"] = "stored-secret";
      list.push_back(record);
    }
    testing::save_accounts(list);
  }

  // service_ is copied into the frame, so a test that replaces one of its functions has to do so
  // before calling this. Changes to me_ and register_error still take effect later, because the
  // functions read them through the fixture when called.
  std::unique_ptr<Frame> make_frame(BlueskySignIn bluesky = {}) {
    MainFrame::Services frame_services = services();
    frame_services.mastodon_sign_in = service_;
    frame_services.bluesky_sign_in = std::move(bluesky);
    return std::make_unique<Frame>(std::move(frame_services), view_, log_, &last_frame_);
  }

  // The file as the writer leaves it once every queued save is on disk.
  Json stored_accounts() {
    if (last_frame_) last_frame_->store().flush_saves();
    return load_json(settings_folder() / "accounts.json", Json::array());
  }
  Json stored_settings() {
    if (last_frame_) last_frame_->store().flush_saves();
    return load_json(settings_folder() / "settings.json", Json::object());
  }

  // What the server says when asked who the account is.
  void answer_own_account(ScriptedResponse response) {
    std::lock_guard lock(own_mutex_);
    own_answer_ = std::move(response);
  }

  std::mutex own_mutex_;
  // Who a stored account turns out to be when its record has no id yet.
  ScriptedResponse own_answer_{200, R"({"id":"77","acct":"learned"})"};
  testing::TestServer server_;
  // Null when no frame is alive; the file checks then read the disk without flushing anything.
  Frame* last_frame_ = nullptr;  // the frame alive now, whose saves a file check waits for
  MastodonSignInService service_;
  std::exception_ptr register_error;
  std::vector<std::string> verifiers_;
  std::vector<std::string> redirect_uris_, token_redirects_;
  // Who a freshly exchanged token belongs to. A test that signs in to a stored account again gives
  // this the stored id; a different id would be a different account.
  Json me_ = Json{{"id", "9"}, {"acct", "alice"}};
};

TEST_F(AccountFlowTest, FirstStartAddsAMastodonAccountThroughItsCode) {
  prompts_.adds.push_back(mastodon_answer("  @alice@Social.Example/ "));
  prompts_.codes.push_back("  the-code ");
  auto frame = make_frame();
  EXPECT_EQ(view_.status, "No Mastodon account configured.");
  loop_.run_pending();  // the dialog opens once the window is up
  ASSERT_EQ(prompts_.forms.size(), 1u);
  EXPECT_EQ(prompts_.forms[0].instance, "https://mastodon.social");
  // Registration waits on a worker; the status bar and the voice say where we sign in.
  EXPECT_TRUE(has(log_, "busy Signing in to social.example."));
  EXPECT_EQ(view_.status, "Signing in to social.example.");
  EXPECT_FALSE(has(log_, "code dialog"));
  settle();
  // The space at the end is the separator before the website, which is empty here.
  EXPECT_TRUE(has(log_, "register https://social.example "));
  // Registered for both ways back: the page that shows the code, and this program.
  ASSERT_EQ(redirect_uris_.size(), 1u);
  // Both redirect addresses travel in one string, separated by a newline: the out-of-band one
  // first, then the loopback one.
  const std::string loopback = redirect_uris_[0].substr(redirect_uris_[0].find('\n') + 1);
  EXPECT_EQ(redirect_uris_[0].substr(0, redirect_uris_[0].find('\n')), OOB_REDIRECT_URI);
  EXPECT_EQ(loopback.rfind("http://127.0.0.1:", 0), 0u) << loopback;
  // "/callback" is nine characters long; the port before it varies from run to run, so only the
  // two ends are compared.
  EXPECT_EQ(loopback.substr(loopback.size() - 9), "/callback");
  // The page is asked with the challenge of the verifier the code is exchanged with, and with
  // a state of its own.
  ASSERT_EQ(verifiers_.size(), 1u);
  const auto browser = std::find_if(log_.begin(), log_.end(), [](const std::string& line) {
    return line.rfind("browser ", 0) == 0;
  });
  ASSERT_NE(browser, log_.end());
  // Compared as a prefix, because the state at the end differs each time. form_encode with an
  // empty name gives "=" and the encoded value, and substr(1) drops that "=".
  EXPECT_EQ(browser->rfind(
                "browser https://social.example/oauth/authorize?response_type=code&client_id=cid"
                "&redirect_uri=" +
                    form_encode({{"", loopback}}).substr(1) +
                    "&scope=read%20write%20follow&code_challenge=" + pkce_challenge(verifiers_[0]) +
                    "&code_challenge_method=S256&state=",
                0),
            0u)
      << *browser;
  // "&state=" is seven characters long, so this requires the state to be the last parameter and 32
  // characters long.
  EXPECT_EQ(browser->size() - browser->find("&state=") - 7, 32u);
  // The exchange has to name the same redirect address the page was opened with, since OAuth
  // servers compare the two.
  EXPECT_EQ(token_redirects_, std::vector<std::string>{loopback});
  EXPECT_TRUE(has(log_, "token https://social.example cid the-code"));
  EXPECT_TRUE(has(log_, "verify token-the-code"));
  EXPECT_TRUE(has(log_, "status Mastodon account added."));
  EXPECT_TRUE(has(log_, "speak Mastodon account added"));
  EXPECT_TRUE(has(log_, "start live updates"));

  const Json stored = stored_accounts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(text_field(stored[0], "instance"), "https://social.example");
  EXPECT_EQ(text_field(stored[0], "display_name"), "alice");
  EXPECT_EQ(text_field(stored[0], "account_id"), "9");
  // A key is the instance and the account id joined by "|".
  EXPECT_EQ(frame->store().active_account_key(), "https://social.example|9");
  EXPECT_EQ(frame->store().accounts()[0].access_token, "token-the-code");
  EXPECT_EQ(frame->store().accounts()[0].client_secret, "csecret");
  EXPECT_FALSE(view_.accounts_shown);  // one account
}

// The browser comes back to this program: a page with another sign-in's state is refused, the
// right one fills the code in by itself, and the user only confirms.
TEST_F(AccountFlowTest, TheBrowsersRedirectBringsTheCode) {
  prompts_.adds.push_back(mastodon_answer("social.example"));
  int refused_status = 0;
  // Runs inside the code dialog, on this thread. No code is queued, so a redirect that failed to
  // arrive would end as a cancelled dialog and no token line.
  prompts_.while_code_dialog_open = [&] {
    // A failed ASSERT leaves only this lambda, not the test. refused_status is then still 0, so
    // the check for 400 after the run fails too.
    ASSERT_EQ(redirect_uris_.size(), 1u);
    const std::string loopback = redirect_uris_[0].substr(redirect_uris_[0].find('\n') + 1);
    // Cuts off the part before the port; stoi stops by itself at the slash of "/callback".
    const int port = std::stoi(loopback.substr(std::string("http://127.0.0.1:").size()));
    std::string state;
    for (const std::string& line : log_)
      if (line.rfind("browser ", 0) == 0) state = line.substr(line.find("&state=") + 7);
    httplib::Client browser("127.0.0.1", port);
    // The real state with an "x" in front is a state this sign-in never issued. The refusal must
    // not end the listening either, because the next request uses the same port.
    const auto refused = browser.Get(("/callback?code=stolen&state=x" + state).c_str());
    refused_status = refused ? refused->status : -1;
    const auto accepted = browser.Get(("/callback?code=from-browser&state=" + state).c_str());
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 200);
    // Lets the accepted code reach the dialog's listener while the dialog is still open; once the
    // hook returns, the listener is taken off.
    loop_.run_pending();
  };
  auto frame = make_frame();
  loop_.run_pending();
  settle();
  EXPECT_EQ(refused_status, 400);
  EXPECT_EQ(prompts_.from_browser, std::vector<bool>{true});
  EXPECT_TRUE(has(log_, "status Code received from the browser."));
  EXPECT_TRUE(has(log_, "speak Code received from the browser."));
  EXPECT_TRUE(has(log_, "token https://social.example cid from-browser"));
  EXPECT_FALSE(has(log_, "token https://social.example cid stolen"));
  EXPECT_TRUE(has(log_, "status Mastodon account added."));
}

// A server that refuses the loopback address still signs in with a pasted code.
TEST_F(AccountFlowTest, AServerThatRefusesTheLoopbackRedirectGetsThePastedCode) {
  prompts_.adds.push_back(mastodon_answer("social.example"));
  prompts_.codes.push_back("pasted");
  // Replaced before make_frame(), which copies the service. A registration that names anything
  // beyond the out-of-band address is refused, so the flow has to register a second time with that
  // address alone.
  service_.register_app = [this](const std::string&, const std::string&,
                                 const std::string& redirect_uris) {
    redirect_uris_.push_back(redirect_uris);
    if (redirect_uris != OOB_REDIRECT_URI)
      throw HttpError(422, "Unprocessable Entity", {}, R"({"error":"Redirect URI is invalid"})");
    return MastodonApp{"cid", "csecret"};
  };
  auto frame = make_frame();
  loop_.run_pending();
  settle();
  ASSERT_EQ(redirect_uris_.size(), 2u);
  EXPECT_EQ(redirect_uris_[1], OOB_REDIRECT_URI);
  // False, because after the fallback no redirect can reach this program.
  EXPECT_EQ(prompts_.from_browser, std::vector<bool>{false});  // the dialog says to paste
  EXPECT_EQ(token_redirects_, std::vector<std::string>{OOB_REDIRECT_URI});
  EXPECT_TRUE(has(log_, "token https://social.example cid pasted"));
  EXPECT_TRUE(has(log_, "status Mastodon account added."));
}

// The real sign-in steps against loopback servers: the registration names a website only when
// one is set, and PKCE goes only to a server that advertises S256, also when its registration
// is used again.
TEST_F(AccountFlowTest, RegistrationFormAndPkceFollowTheSettingAndTheServer) {
  struct Case {
    std::string website;
    bool s256;
  };
  // From here the steps are real HTTP requests, so there are no "register" or "token" lines in the
  // log; the test reads the requests the local `mastodon` server received instead.
  service_ = real_mastodon_sign_in();
  auto frame = make_frame();
  settle();  // the first-start dialog, cancelled
  for (const Case& c : std::vector<Case>{{"", true}, {"https://maker.example", false}}) {
    SCOPED_TRACE(c.website);
    testing::TestServer mastodon;
    mastodon.otherwise([](const RecordedRequest&) { return ScriptedResponse{200, "[]"}; });
    mastodon.on("POST", "/api/v1/apps",
                ScriptedResponse{200, R"({"client_id":"cid","client_secret":"cs"})"});
    mastodon.on("GET", "/.well-known/oauth-authorization-server",
                c.s256 ? ScriptedResponse{200, R"({"code_challenge_methods_supported":["S256"]})"}
                       : ScriptedResponse{404, R"({"error":"Not Found"})"});
    mastodon.on("POST", "/oauth/token", ScriptedResponse{200, R"({"access_token":"tok"})"});
    mastodon.on("GET", "/api/v1/accounts/verify_credentials",
                ScriptedResponse{200, R"({"id":"5","acct":"me"})"});
    // Set before round 0, the only round that registers the program, so one registration request
    // is enough to see whether the website was sent.
    frame->store().settings()["app_website"] = c.website;
    // Added; added again in the same run; and again after a restart, with the registration
    // stored with the account. The server's metadata is asked once a run.
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      if (round == 2) {
        // Assigning alone would build the new frame while the old one still lives. Resetting first
        // makes this a true restart, with the registration coming from disk.
        frame.reset();
        frame = make_frame();
        settle();
      }
      log_.clear();
      prompts_.adds.push_back(mastodon_answer(mastodon.url()));
      prompts_.codes.push_back("code");
      frame->run_command(CommandId::ID_ADD_ACCOUNT);
      settle();
      EXPECT_TRUE(has(log_, "status Mastodon account added.")) << ::testing::PrintToString(log_);
      std::string page;
      for (const std::string& line : log_)
        if (line.rfind("browser ", 0) == 0) page = line;
      const auto tokens = mastodon.requests("POST", "/oauth/token");
      // The server keeps its requests across rounds and each round exchanges one code, so round 0
      // sees one and round 2 sees three.
      ASSERT_EQ(tokens.size(), static_cast<std::size_t>(round + 1));
      const std::string verifier = tokens.back().param("code_verifier");
      if (c.s256) {
        EXPECT_FALSE(verifier.empty());
        EXPECT_NE(page.find("&code_challenge=" + pkce_challenge(verifier) +
                            "&code_challenge_method=S256&"),
                  std::string::npos)
            << page;
      } else {
        // param_values() tells a missing field from an empty one; the verifier must not be sent at
        // all to this server.
        EXPECT_TRUE(tokens.back().param_values("code_verifier").empty());
        EXPECT_EQ(page.find("code_challenge"), std::string::npos) << page;
      }
    }
    const auto apps = mastodon.requests("POST", "/api/v1/apps");
    // One registration serves three sign-ins: round 1 uses the one remembered by the frame, round
    // 2 the one stored with the account.
    ASSERT_EQ(apps.size(), 1u);
    if (c.website.empty())
      EXPECT_TRUE(apps[0].param_values("website").empty());
    else
      EXPECT_EQ(apps[0].param_values("website"), std::vector<std::string>{c.website});
    // Two questions for three rounds: one shared by rounds 0 and 1, and one after the restart in
    // round 2.
    EXPECT_EQ(mastodon.count("GET", "/.well-known/oauth-authorization-server"), 2u);
  }
}

// Metadata that cannot be read signs in without PKCE, and is asked again the next time.
TEST_F(AccountFlowTest, UnreadableServerMetadataMeansNoPkceThisTimeOnly) {
  int asked = 0;
  // Throws on the first question only. If the flow remembered that as a "no", `asked` would stay
  // at 1 and the second sign-in would again go without a verifier.
  service_.supports_pkce = [&](const std::string&) -> bool {
    if (++asked == 1) throw NetworkError("Operation timed out");
    return true;
  };
  prompts_.adds = {mastodon_answer("social.example")};
  prompts_.codes = {"one"};
  auto frame = make_frame();
  settle();
  prompts_.adds = {mastodon_answer("social.example")};
  prompts_.codes = {"two"};
  frame->run_command(CommandId::ID_ADD_ACCOUNT);
  settle();
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(verifiers_.size(), 2u);
  // An empty verifier is how the exchange is told that PKCE was not used.
  EXPECT_EQ(verifiers_[0], "");
  EXPECT_FALSE(verifiers_[1].empty());
  EXPECT_TRUE(has(log_, "status Mastodon account added."));
}

// Cancelling is not a failure: no message box, no file written, and no reopened dialog, which is
// why the form count stays at one.
TEST_F(AccountFlowTest, CancellingTheCodeDialogAddsNothingAndShowsNothing) {
  prompts_.adds.push_back(mastodon_answer("social.example"));
  prompts_.codes.push_back(std::nullopt);
  auto frame = make_frame();
  settle();
  EXPECT_TRUE(has(log_, "code dialog"));
  EXPECT_TRUE(frame->store().accounts().empty());
  EXPECT_FALSE(std::filesystem::exists(settings_folder() / "accounts.json"));
  // rfind with position 0 is a prefix test: it returns 0 only for a line that starts with "box".
  for (const std::string& line : log_) EXPECT_NE(line.rfind("box", 0), 0u) << line;
  EXPECT_EQ(view_.status, "");  // "Signing in" does not stay behind
  EXPECT_EQ(prompts_.forms.size(), 1u);

  // The registration made for the server is used for the next try.
  log_.clear();
  prompts_.adds.push_back(mastodon_answer("social.example"));
  prompts_.codes.push_back("c2");
  frame->run_command(CommandId::ID_ADD_ACCOUNT);
  settle();
  EXPECT_FALSE(has(log_, "register https://social.example "));
  EXPECT_TRUE(has(log_, "token https://social.example cid c2"));
  EXPECT_EQ(frame->store().accounts().size(), 1u);
}

// Each row fails at a different step: reaching the server, registering, exchanging the code, and
// reading the typed address. The code of a row that never gets to the code dialog stays queued
// until the next row replaces the queue.
TEST_F(AccountFlowTest, FailuresNameTheServerAndReopenTheDialogWithWhatWasTyped) {
  struct Case {
    std::string typed;
    std::exception_ptr register_fails;
    std::string code;
    std::string box;
  };
  const std::vector<Case> cases = {
      {"social.example", std::make_exception_ptr(NetworkError("Could not resolve host")), "",
       "box FerrowSocial: Could not add Mastodon account. Could not reach social.example: Could "
       "not resolve "
       "host. Check the server address and the connection, then try again."},
      {"social.example", std::make_exception_ptr(HttpError(422, "Unprocessable Entity", {}, "{}")),
       "",
       "box FerrowSocial: Could not add Mastodon account. social.example refused to register "
       "FerrowSocial: "
       "HTTP Error 422: Unprocessable Entity. Check that social.example is a Mastodon server."},
      {"social.example", nullptr, "wrong",
       "box FerrowSocial: Could not add Mastodon account. social.example did not accept the "
       "authorization "
       "code: HTTP Error 400: Bad Request. Copy the code from the browser again and paste it "
       "whole."},
      {"social.example/about", nullptr, "",
       "box FerrowSocial: Could not add Mastodon account. Enter only the server address, such as "
       "mastodon.social, without a path."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + " " + c.box);
    log_.clear();
    prompts_.forms.clear();
    register_error = c.register_fails;
    // The second answer cancels the reopened dialog. That ends the flow after two openings, and
    // the second form can be compared with what was typed.
    prompts_.adds = {mastodon_answer(c.typed), std::nullopt};
    prompts_.codes = {c.code};
    // A new frame for each row, so that no registration remembered by an earlier one can skip the
    // step this row wants to fail.
    auto frame = make_frame();
    settle();
    EXPECT_TRUE(has(log_, c.box));
    EXPECT_TRUE(frame->store().accounts().empty());
    // The dialog again, holding what the user typed.
    ASSERT_EQ(prompts_.forms.size(), 2u);
    EXPECT_EQ(prompts_.forms[1].instance, c.typed);
  }
}

TEST_F(AccountFlowTest, CancelDropsTheSignInUnderWay) {
  prompts_.adds.push_back(mastodon_answer("social.example"));
  // Queued so that a flow which carried on after the cancel would find a code and add an account,
  // which the last check would show.
  prompts_.codes.push_back("late");
  auto frame = make_frame();
  // Only run_pending(), not settle(): the dialog has been answered, but the registration is still
  // waiting on its worker, so there is something to cancel.
  loop_.run_pending();
  ASSERT_TRUE(prompts_.cancel_busy);
  // Another sign-in asked for meanwhile is answered and leaves this one alone.
  for (CommandId id : {CommandId::ID_ADD_ACCOUNT, CommandId::ID_REAUTHENTICATE_MASTODON,
                       CommandId::ID_REAUTHENTICATE_BLUESKY}) {
    SCOPED_TRACE(command_info(id).name);
    log_.clear();
    frame->run_command(id);
    // Comparing the whole log also proves that no dialog opened and that the running sign-in's
    // busy indicator is still there.
    EXPECT_EQ(log_, (std::vector<std::string>{"status A sign-in is already under way.",
                                              "speak A sign-in is already under way."}));
  }
  prompts_.cancel_busy();
  EXPECT_EQ(view_.status, "Sign-in cancelled.");
  EXPECT_TRUE(has(log_, "busy gone"));
  settle();  // the registration answers after all
  EXPECT_FALSE(has(log_, "code dialog"));
  EXPECT_TRUE(frame->store().accounts().empty());
}

// What makes this a replacement is the identity the server reports, id 2 on the same server. The
// record keeps its row, its secret_id and its settings, and only the sign-in itself is new.
TEST_F(AccountFlowTest, AddingAStoredAccountReplacesItInPlaceAndSwitchesToIt) {
  write_accounts(2);
  auto frame = make_frame();
  settle();
  frame->store().account_settings(account_key(frame->store().accounts()[1]))["selected_timeline"] =
      "Mentions";
  // Kept to compare later: the new token has to go under the secret id the record already had.
  const std::string secret_id = frame->store().accounts()[1].secret_id;
  me_ = Json{{"id", "2"}, {"acct", "user2"}};
  log_.clear();
  prompts_.adds.push_back(mastodon_answer(server_.url()));
  prompts_.codes.push_back("fresh");
  frame->run_command(CommandId::ID_ADD_ACCOUNT);
  settle();
  // The stored registration of that server is used; no new one.
  EXPECT_FALSE(std::any_of(log_.begin(), log_.end(),
                           [](const std::string& l) { return l.rfind("register", 0) == 0; }));
  EXPECT_TRUE(has(log_, "token " + server_.url() + " stored-id fresh"));
  ASSERT_EQ(frame->store().accounts().size(), 2u);
  const Account& replaced = frame->store().accounts()[1];
  EXPECT_EQ(replaced.access_token, "token-fresh");
  EXPECT_EQ(replaced.secret_id, secret_id);
  EXPECT_EQ(frame->store().active_account_key(), account_key(replaced));
  EXPECT_EQ(frame->store().current_area(), "Mentions");  // its settings stayed
  EXPECT_EQ(view_.accounts_selected, 1u);
}

// Each account has to come back as it was left. The first is left on Home at row 2, the second on
// Mentions, and the test moves between them by command and by the account list.
TEST_F(AccountFlowTest, SwitchingKeepsEachAccountsCachesTimelineAndPosition) {
  write_accounts(3);
  Json posts = Json::array();
  // Newest first, ids 3, 2, 1, so row 2 is the oldest post.
  for (int id = 3; id >= 1; --id) posts.push_back({{"id", std::to_string(id)}, {"content", "p"}});
  server_.on("GET", "/api/v1/notifications", ScriptedResponse{200, "[]"});
  server_.on("GET", "/api/v1/timelines/home", ScriptedResponse{200, posts.dump()});
  auto frame = make_frame();
  settle();
  ASSERT_EQ(view_.posts.size(), 3u);
  // The frame is told of the selection and the fake view is given the same row, as a real list
  // would have it. Row 2 has to be selected again on the way back to this account.
  frame->on_post_selected(2);
  view_.post_row = 2;
  const std::string first = frame->store().active_account_key();

  log_.clear();
  frame->run_command(select_account_command(1));  // Alt+2
  const std::string selected =
      "Account selected: user2 on 127.0.0.1:" + std::to_string(server_.port());
  EXPECT_TRUE(has(log_, "status " + selected));
  EXPECT_TRUE(has(log_, "speak " + selected));
  EXPECT_EQ(view_.accounts_selected, 1u);
  EXPECT_TRUE(view_.accounts_shown);
  // Plays the user's choice in the timeline list: the view holds the new row first, then the frame
  // is told that it changed.
  view_.timeline_row = 1;  // Mentions for the second account
  frame->on_area_changed();
  settle();
  EXPECT_EQ(frame->store().current_area(), "Mentions");
  // The preload is started by a timer, so the loop's clock has to be moved on before it shows in
  // the log.
  loop_.advance(std::chrono::milliseconds(500));
  EXPECT_TRUE(has(log_, "preload"));

  log_.clear();
  frame->run_command(select_account_command(4));  // Alt+5 with three accounts
  // The command counts from 0 and the message from 1, so index 4 is named account 5. Nothing else
  // may happen, hence the whole log.
  EXPECT_EQ(log_, (Log{"status There is no account 5.", "speak There is no account 5."}));

  frame->run_command(select_account_command(0));  // Alt+1
  EXPECT_EQ(frame->store().active_account_key(), first);
  EXPECT_EQ(frame->store().current_area(), "Home");
  // Checked before settle(), so the posts and the selected row come from the account's cache and
  // not from a new answer of the server.
  EXPECT_TRUE(has(log_, "status Home loaded from cache. Refreshing."));
  EXPECT_EQ(view_.post_row, 2u);
  settle();
  EXPECT_EQ(frame->timelines().timeline_cache_for_account(first)["Home"].size(), 3u);

  // The same switch made from the account list; the second account returns to Mentions although
  // the first was on Home.
  frame->on_account_changed(1);
  EXPECT_EQ(frame->store().current_area(), "Mentions");
  EXPECT_EQ(member(frame->store().settings(), "active_account").get<std::string>(),
            frame->store().active_account_key());
}

TEST_F(AccountFlowTest, ManageLoopDeletesWithItsRules) {
  write_accounts(2);
  auto frame = make_frame();
  settle();
  const std::string first = frame->store().active_account_key();
  const std::string second = account_key(frame->store().accounts()[1]);
  // The two accounts get different timelines, so the area shown after the deletion tells whose
  // settings are in use.
  frame->store().account_settings(second)["selected_timeline"] = "Sent";
  frame->store().account_settings(first)["selected_timeline"] = "Home";
  log_.clear();
  // Row 0 is removed twice on purpose. The first time it is the active account; after that the
  // second account has moved up to row 0 and is the last one, so its removal is refused. The
  // dialog opens four times: twice with both labels, twice with only the second.
  prompts_.manage = {manage_answer(ManageAccountsAction::remove, -1),
                     manage_answer(ManageAccountsAction::remove, 0),
                     manage_answer(ManageAccountsAction::remove, 0),
                     manage_answer(ManageAccountsAction::close)};
  // The loop runs to its end inside this call, so the log can be read without settling.
  frame->run_command(CommandId::ID_MANAGE_ACCOUNTS);
  const std::string label1 = "user1 on 127.0.0.1:" + std::to_string(server_.port());
  const std::string label2 = "user2 on 127.0.0.1:" + std::to_string(server_.port());
  // No selection: shown again. The active account of two: asked, deleted, the other active.
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                          [&](const std::string& l) {
                            return l == "manage [" + label1 + "] [" + label2 + "]";
                          }),
            2);
  EXPECT_TRUE(has(log_, "ask Delete Account: Delete " + label1 + "?"));
  EXPECT_TRUE(has(log_, "stop live updates"));
  EXPECT_TRUE(has(log_, "speak Account deleted"));
  EXPECT_TRUE(has(log_, "start live updates"));
  EXPECT_EQ(frame->store().active_account_key(), second);
  EXPECT_EQ(frame->store().current_area(), "Sent");
  EXPECT_FALSE(view_.accounts_shown);
  // The last account stays.
  EXPECT_TRUE(has(log_, "box FerrowSocial: At least one account is required."));
  EXPECT_EQ(log_.back(), "manage [" + label2 + "]");
  EXPECT_EQ(stored_accounts().size(), 1u);
  // The deleted account's settings go with it, so a later account with the same key starts without
  // them.
  EXPECT_FALSE(member(frame->store().settings(), "accounts").contains(first));
}

TEST_F(AccountFlowTest, DeletingAnotherAccountDropsItsSettingsAndKeepsTheActiveOne) {
  write_accounts(2);
  auto frame = make_frame();
  settle();
  const std::string first = frame->store().active_account_key();
  const std::string second = account_key(frame->store().accounts()[1]);
  frame->store().account_settings(second)["selected_timeline"] = "Sent";
  // Row 1 is not the active account. The removal must leave the active one alone, whereas removing
  // the active one has to switch.
  prompts_.manage = {manage_answer(ManageAccountsAction::remove, 1)};
  frame->run_command(CommandId::ID_MANAGE_ACCOUNTS);
  EXPECT_EQ(frame->store().active_account_key(), first);
  EXPECT_FALSE(member(frame->store().settings(), "accounts").contains(second));
  EXPECT_EQ(frame->store().accounts().size(), 1u);
  // The settings in memory were checked above; this reads the file after the queued saves are
  // written.
  const Json saved = stored_settings();
  EXPECT_FALSE(member(saved, "accounts").contains(second));

  // "No" keeps it; Add from the loop comes back to the loop when the flow ends.
  write_accounts(2);
  auto again = make_frame();
  // The delete question is now answered with "No".
  prompts_.yes = false;
  log_.clear();
  // Three openings: after the refused removal, after Add, and the one that closes. No add answer
  // is queued, so the add dialog is cancelled at once and the flow still has to return here.
  prompts_.manage = {manage_answer(ManageAccountsAction::remove, 1),
                     manage_answer(ManageAccountsAction::add),
                     manage_answer(ManageAccountsAction::close)};
  again->run_command(CommandId::ID_MANAGE_ACCOUNTS);
  settle();
  EXPECT_EQ(again->store().accounts().size(), 2u);
  EXPECT_TRUE(has(log_, "add dialog mastodon https://mastodon.social"));
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                          [](const std::string& l) { return l.rfind("manage", 0) == 0; }),
            3);
}

// A post by `author`; `replied_to` non-empty makes it a reply to that account.
Json post_by(const std::string& author, const std::string& replied_to = {}) {
  // The id is made from both arguments, so posts built for one test differ: author 5 replying to
  // 77 gives "p577", replying to 6 gives "p56".
  Json post{{"id", "p" + author + replied_to}, {"account", {{"id", author}}}};
  if (!replied_to.empty()) {
    post["in_reply_to_id"] = "r1";
    post["in_reply_to_account_id"] = replied_to;
  }
  return post;
}

// Whether a fill of the Home timeline leaves `post` out.
bool hides(MainFrame& frame, const Json& post) {
  return static_cast<TimelineHost&>(frame).is_item_filtered(post, "Home");
}

TEST_F(AccountFlowTest, OwnIdIsLearnedOnAWorkerWhileTheWindowGoesOn) {
  // Neither id nor name is stored, so the frame has to ask the server whose token this is.
  testing::save_accounts(Json::array({testing::mastodon_record(server_.url(), "", "", "t")}));
  auto frame = make_frame();
  loop_.run_pending();  // the window is up; the worker asking who the account is still waits
  const std::string old_key = frame->store().active_account_key();
  // Stored under the key the account has before its id is known. Learning the id changes the key,
  // and the settings have to move along with it.
  frame->store().account_settings(old_key)["timeline_order"] = Json::array({"Mentions", "Home"});
  frame->store().set_local_filters(
      Json::array({make_local_filter("others", true, "", {"replies_to_others"})}));
  // Three cases for the filter: the user's own post, a reply to the user, and a reply to someone
  // else. Only the last may be hidden, and only once the id is known.
  const Json mine = post_by("77"), to_me = post_by("5", "77"), to_other = post_by("5", "6");
  server_.clear_requests();
  // The question is already waiting among the workers. The same number after the checks below
  // shows that none of them started a second one.
  const std::size_t waiting = workers_.size();

  // Nothing on this thread waits for the server: the id is simply not known yet. Meanwhile a
  // reply that may be to the user stays in the list.
  EXPECT_FALSE(frame->is_own_status(mine));
  EXPECT_EQ(frame->own_account_id_for_key(""), "");
  EXPECT_FALSE(hides(*frame, to_me));
  // This reply does go to someone else, but without the id the filter cannot tell it from one to
  // the user, so it stays as well.
  EXPECT_FALSE(hides(*frame, to_other));
  log_.clear();
  frame->run_command(CommandId::ID_PINNED_POSTS);
  EXPECT_TRUE(has(log_, "status Your account is still being checked."));
  EXPECT_TRUE(heard("Your account is still being checked."));
  EXPECT_EQ(server_.count("GET", "/api/v1/accounts/verify_credentials"), 0u);
  EXPECT_EQ(workers_.size(), waiting);  // the one question, not asked again

  settle();
  EXPECT_EQ(server_.count("GET", "/api/v1/accounts/verify_credentials"), 1u);
  const std::string new_key = server_.url() + "|77";
  EXPECT_EQ(frame->store().active_account_key(), new_key);
  EXPECT_EQ(frame->store().accounts()[0].display_name, "learned");
  // Read under the new key, though it was set under the old one.
  EXPECT_EQ(frame->store().load_timeline_order().front(), "Mentions");
  EXPECT_EQ(text_field(stored_accounts()[0], "account_id"), "77");
  EXPECT_TRUE(frame->is_own_status(mine));
  EXPECT_FALSE(frame->is_own_status(post_by("5")));
  // A post without an author does not count as the user's own.
  EXPECT_FALSE(frame->is_own_status(Json::object()));
  EXPECT_FALSE(hides(*frame, to_me));
  EXPECT_TRUE(hides(*frame, to_other));
  // An empty key stands for the active account; an unknown key gives no id instead of falling back
  // to the active one.
  EXPECT_EQ(frame->own_account_id_for_key(""), "77");
  EXPECT_EQ(frame->own_account_id_for_key("nobody|1"), "");
  EXPECT_EQ(server_.count("GET", "/api/v1/accounts/verify_credentials"), 1u);
}

TEST_F(AccountFlowTest, AFailedOwnIdQuestionIsToldOnceAndAskedAgainByACommand) {
  answer_own_account(ScriptedResponse{503, "{}"});
  testing::save_accounts(Json::array({testing::mastodon_record(server_.url(), "", "", "t")}));
  auto frame = make_frame();
  settle();
  // Counts afresh on each call. Only the start of the line is compared, because the reason for the
  // failure follows it.
  auto told = [&] {
    return std::count_if(log_.begin(), log_.end(), [](const std::string& line) {
      return line.rfind("status Could not identify your account. ", 0) == 0;
    });
  };
  EXPECT_EQ(told(), 1);
  // Fills and the post view's checks only read: no new question, no new word.
  frame->store().set_local_filters(
      Json::array({make_local_filter("mine", true, "", {"your_posts"})}));
  // While the id is unknown the filter for the user's own posts hides nothing, so this post stays
  // visible until the second question is answered.
  EXPECT_FALSE(hides(*frame, post_by("77")));
  EXPECT_FALSE(frame->is_own_status(post_by("77")));
  // Refreshing fetches timelines but does not ask again who the account is; the request count
  // below stays at one.
  frame->run_command(CommandId::ID_REFRESH);
  settle();
  EXPECT_EQ(told(), 1);
  EXPECT_EQ(server_.count("GET", "/api/v1/accounts/verify_credentials"), 1u);

  // A command that needs the id asks again, and this time the server answers.
  answer_own_account(ScriptedResponse{200, R"({"id":"77","acct":"learned"})"});
  frame->run_command(CommandId::ID_PINNED_POSTS);
  EXPECT_TRUE(heard("Your account is still being checked."));
  settle();
  EXPECT_EQ(server_.count("GET", "/api/v1/accounts/verify_credentials"), 2u);
  EXPECT_EQ(frame->store().accounts()[0].account_id, "77");
  // The same post and the same filter as before; the learned id alone changes the result.
  EXPECT_TRUE(hides(*frame, post_by("77")));
  EXPECT_EQ(told(), 1);
}

TEST_F(AccountFlowTest, RefusedTokenIsToldOnceAndSigningInAgainKeepsTheSettings) {
  write_accounts(1);
  // Home goes on answering 401 for the whole test. Signing in again still succeeds, because it
  // goes through service_ and not through this server.
  server_.on("GET", "/api/v1/timelines/home", ScriptedResponse{401, R"({"error":"revoked"})"});
  auto frame = make_frame();
  settle();
  const std::string told =
      "The server no longer accepts the sign-in of user1 on 127.0.0.1:" +
      std::to_string(server_.port()) +
      ". Choose Reauthenticate Mastodon Account in the File menu to sign in again.";
  EXPECT_EQ(view_.status, told);
  frame->run_command(CommandId::ID_REFRESH);
  settle();
  // Two refusals, one at the start and one from the refresh, but the message is spoken once.
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "speak " + told), 1);

  const std::string key = frame->store().active_account_key();
  frame->store().account_settings(key)["selected_timeline"] = "Sent";
  // The same id as the stored account, so the new sign-in lands on the existing record and its key
  // does not change.
  me_ = Json{{"id", "1"}, {"acct", "user1"}};
  prompts_.codes.push_back("again");
  log_.clear();
  frame->run_command(CommandId::ID_REAUTHENTICATE_MASTODON);
  settle();
  // Signing in again takes the server from the active account, so the add dialog stays closed.
  EXPECT_FALSE(has(log_, "add dialog mastodon https://mastodon.social"));
  EXPECT_TRUE(has(log_, "token " + server_.url() + " stored-id again"));
  EXPECT_TRUE(has(log_, "status Mastodon account reauthenticated."));
  ASSERT_EQ(frame->store().accounts().size(), 1u);
  EXPECT_EQ(frame->store().accounts()[0].access_token, "token-again");
  EXPECT_EQ(frame->store().active_account_key(), key);
  EXPECT_EQ(frame->store().current_area(), "Sent");
}

// A record that never learned its id is signed in again: the id joins it, not a second one.
TEST_F(AccountFlowTest, SigningInAgainWithoutAStoredIdReplacesTheRecord) {
  // The server does not say who the account is at start, so it still has no id.
  answer_own_account(ScriptedResponse{503, "{}"});
  testing::save_accounts(
      Json::array({testing::mastodon_record(server_.url(), "", "user1", "old")}));
  auto frame = make_frame();
  settle();
  // Without a key this means the active account, whose key does not have an id yet.
  frame->store().account_settings()["selected_timeline"] = "Sent";
  me_ = Json{{"id", "31"}, {"acct", "user1"}};
  prompts_.codes.push_back("again");
  log_.clear();
  frame->run_command(CommandId::ID_REAUTHENTICATE_MASTODON);
  settle();
  EXPECT_TRUE(has(log_, "status Mastodon account reauthenticated."));
  ASSERT_EQ(frame->store().accounts().size(), 1u);
  EXPECT_EQ(frame->store().accounts()[0].access_token, "token-again");
  // The key now carries the id, and the timeline chosen under the old key is still in use, so the
  // settings followed the record.
  EXPECT_EQ(frame->store().active_account_key(), server_.url() + "|31");
  EXPECT_EQ(frame->store().current_area(), "Sent");
}

TEST_F(AccountFlowTest, BlueskyWaitsForItsClientAndNeverKeepsThePassword) {
  AddAccountAnswer bluesky;
  bluesky.account_type = "bluesky";
  bluesky.bluesky_handle = "bob.bsky.social";
  bluesky.bluesky_password = "abcd-efgh-ijkl-mnop";
  // A handle without a password. It is refused with a message box, and the reopened form has to
  // keep the account type and the handle.
  AddAccountAnswer half = bluesky;
  half.bluesky_password.clear();
  // The first start takes two of these: the incomplete answer, then a cancel for the reopened
  // dialog. The complete one is left for the add command that follows.
  prompts_.adds = {half, std::nullopt, bluesky};
  {
    // No Bluesky sign-in is passed to this frame, so even a complete answer only gets the "not
    // available" message. The block ends the frame before the next one starts.
    auto frame = make_frame();
    settle();
    EXPECT_TRUE(has(log_, "box FerrowSocial: Enter both the Bluesky handle and app password."));
    ASSERT_EQ(prompts_.forms.size(), 2u);
    EXPECT_EQ(prompts_.forms[1].account_type, "bluesky");
    EXPECT_EQ(prompts_.forms[1].bluesky_handle, "bob.bsky.social");
    frame->run_command(CommandId::ID_ADD_ACCOUNT);
    EXPECT_TRUE(has(log_, "speak Bluesky accounts are not available yet."));
  }

  std::vector<std::string> calls;
  BlueskySignIn sign_in = [&](const std::string& handle, const std::string& password,
                              const std::string& service) {
    // The password is kept in this local list only, so it can be compared here while the log and
    // the files are searched for it below.
    calls.push_back(handle + " " + password + " [" + service + "]");
    Account account;
    account.instance = "https://bsky.social";
    account.client_id = handle;
    account.client_secret = "refresh";
    account.access_token = "access";
    account.display_name = handle;
    account.account_id = "did:plc:bob";
    account.platform = "bluesky";
    return account;
  };
  prompts_.adds = {bluesky};
  log_.clear();
  auto frame = make_frame(sign_in);
  settle();
  // The brackets are empty because a new account names no service; signing in again passes the
  // stored instance.
  EXPECT_EQ(calls, (std::vector<std::string>{"bob.bsky.social abcd-efgh-ijkl-mnop []"}));
  EXPECT_TRUE(has(log_, "status Bluesky account added."));
  EXPECT_FALSE(has(log_, "start live updates"));
  ASSERT_EQ(frame->store().accounts().size(), 1u);
  EXPECT_TRUE(frame->store().accounts()[0].is_bluesky());
  // Goes through each regular file under the test's root folder, not only the account list, so a
  // copy of the password in any other file would be found too.
  for (const auto& file : std::filesystem::recursive_directory_iterator(root_.path())) {
    if (!file.is_regular_file()) continue;
    const std::string text = read_file(file.path()).value_or("");
    EXPECT_EQ(text.find("abcd-efgh-ijkl-mnop"), std::string::npos) << file.path();
  }
  for (const std::string& line : log_) EXPECT_EQ(line.find("abcd-efgh"), std::string::npos) << line;

  // Signing in again asks for the password only.
  prompts_.password = "qrst-uvwx-yzab-cdef";
  frame->run_command(CommandId::ID_REAUTHENTICATE_BLUESKY);
  settle();
  // The handle and the service come from the stored account; only the password is new.
  EXPECT_EQ(calls.back(), "bob.bsky.social qrst-uvwx-yzab-cdef [https://bsky.social]");
  EXPECT_TRUE(has(log_, "password Reauthenticate Bluesky Account: Bluesky app password"));
  EXPECT_TRUE(has(log_, "status Bluesky account reauthenticated."));
  // An empty password is not a cancel: it gets a message box.
  prompts_.password = "";
  frame->run_command(CommandId::ID_REAUTHENTICATE_BLUESKY);
  EXPECT_TRUE(has(log_, "box FerrowSocial: Enter the Bluesky app password."));
}

}  // namespace
}  // namespace ferrow
