#include "app/accounts/account_flow.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "app/data_folder.hpp"
#include "base/answers.hpp"
#include "base/strings.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"
#include "base/workers.hpp"
#include "net/client.hpp"
#include "net/http.hpp"

namespace ferrow {
namespace {

constexpr int SWITCH_PRELOAD_DELAY_MS = 500;

bool has_space_or_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 0x7f;
  });
}

bool is_loopback_host(const std::string& host) {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

std::string full_sentence(std::string text) {
  if (text.empty()) return text;
  const char last = text.back();
  if (last != '.' && last != '!' && last != '?') text += '.';
  return text;
}

// PKCE is an extra guard, not a condition of signing in: a server whose metadata cannot be
// read signs in without it, as one that advertises no S256 does, but is asked again next time
// (nullopt).
std::optional<bool> takes_pkce(const MastodonSignInService& service, const std::string& base_url) {
  if (!service.supports_pkce) return false;
  try {
    return service.supports_pkce(base_url);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The base URL of a stored account, compared with a typed one.
std::string stored_base(const Account& account) {
  try {
    return normalize_server_address(account.instance);
  } catch (const std::invalid_argument&) {
    return account.instance;
  }
}

}  // namespace

std::string normalize_server_address(std::string_view typed) {
  std::string text = trim(std::string(typed));
  if (text.empty()) throw std::invalid_argument("Enter a Mastodon instance address.");
  if (has_space_or_control(text))
    throw std::invalid_argument(
        "A server address has no spaces. Enter only the server's name, such as mastodon.social.");
  const bool has_scheme = text.find("://") != std::string::npos;
  if (!has_scheme) {
    // A handle, "@user@host" or "user@host", names its server after the last "@".
    if (const auto at = text.rfind('@'); at != std::string::npos) text.erase(0, at + 1);
    text = "https://" + text;
  }
  const std::size_t authority = text.find("://") + 3;
  const std::size_t authority_end = text.find_first_of("/?#", authority);
  if (text.substr(authority, authority_end - authority).find('@') != std::string::npos)
    throw std::invalid_argument(
        "Enter the server address without a user name, such as mastodon.social.");
  const auto parts = parse_url(text);
  if (!parts || parts->host.empty())
    throw std::invalid_argument("Enter a valid Mastodon instance address.");
  const std::string scheme = utf8::ascii_lower(parts->scheme);
  const std::string host = utf8::ascii_lower(parts->host);
  if (scheme != "https" && !(scheme == "http" && is_loopback_host(host)))
    throw std::invalid_argument(
        "FerrowSocial signs in over https only. Enter the server address with https:// or "
        "without a scheme.");
  if (!parts->query.empty() || !parts->fragment.empty() ||
      text.find_first_of("?#", authority) != std::string::npos)
    throw std::invalid_argument(
        "Enter only the server address, such as mastodon.social, without ? or #.");
  // A profile address (https://host/@user) leads to its server; any other path is refused,
  // so nothing is sent to a place the user did not mean.
  const std::string& path = parts->path;
  if (!path.empty() && path != "/" && path.rfind("/@", 0) != 0)
    throw std::invalid_argument(
        "Enter only the server address, such as mastodon.social, without a path.");
  if (host.find('.') == std::string::npos && host.front() != '[' && host != "localhost")
    throw std::invalid_argument("Enter the server's full name, such as mastodon.social.");
  std::string base = scheme + "://" + host;
  if (!parts->port.empty()) base += ":" + parts->port;
  return base;
}

MastodonSignInService real_mastodon_sign_in() {
  MastodonSignInService service;
  service.register_app = [](const std::string& base_url, const std::string& website,
                            const std::string& redirect_uris) {
    return register_mastodon_app(base_url, APP_NAME, website, redirect_uris);
  };
  service.exchange_code = [](const std::string& base_url, const MastodonApp& app,
                             const std::string& code, const std::string& code_verifier,
                             const std::string& redirect_uri) {
    return exchange_mastodon_code(base_url, app, code, code_verifier, redirect_uri);
  };
  service.verify_credentials = [](const std::string& base_url, const std::string& token) {
    Account account;
    account.instance = base_url;
    account.access_token = token;
    return MastodonClient(account).verify_credentials();
  };
  service.supports_pkce = [](const std::string& base_url) {
    return mastodon_supports_pkce_s256(base_url);
  };
  return service;
}

AccountFlow::AccountFlow(AccountHost& host, Prompts& prompts, SettingsStore& store,
                         TimelineEngine& engine, UiServices& ui, MastodonSignInService mastodon,
                         BlueskySignIn bluesky)
    : host_(host),
      prompts_(prompts),
      store_(store),
      engine_(engine),
      ui_(ui),
      mastodon_(std::move(mastodon)),
      bluesky_(std::move(bluesky)) {}

AccountFlow::~AccountFlow() {
  for (UiServices::TimerId timer : timers_) ui_.cancel_timer(timer);
}

std::string AccountFlow::setting_text(const char* key, const char* fallback) const {
  const Json& value = member(store_.settings(), key);
  if (value.is_string() && !trim(value.get<std::string>()).empty()) return value.get<std::string>();
  return fallback;
}

int AccountFlow::index_of_key(const std::string& key) const {
  const std::vector<Account>& accounts = store_.accounts();
  for (std::size_t i = 0; i < accounts.size(); ++i)
    if (account_key(accounts[i]) == key) return static_cast<int>(i);
  return -1;
}

// --- adding ------------------------------------------------------------------------------------

void AccountFlow::prompt_add_account(const AddAccountForm& form) {
  if (signing_in()) return answer(host_, "A sign-in is already under way.");
  AddAccountForm shown = form;
  if (shown.instance.empty())
    shown.instance = setting_text(DEFAULT_INSTANCE_SETTING, DEFAULT_MASTODON_INSTANCE);
  const std::optional<AddAccountAnswer> answer = prompts_.ask_add_account(shown);
  if (!answer) return flow_ended();
  if (answer->account_type == "bluesky") return add_bluesky(*answer);

  SignIn sign_in;
  sign_in.retry = {"mastodon", answer->instance, answer->bluesky_handle};
  try {
    sign_in.base_url = normalize_server_address(answer->instance);
  } catch (const std::invalid_argument& error) {
    sign_in.server = trim(answer->instance);
    fail(sign_in, error.what(), false, 0);
    return;
  }
  start_mastodon(std::move(sign_in));
}

std::optional<MastodonApp> AccountFlow::known_app(const std::string& base_url) const {
  auto usable = [&](const MastodonApp& app) {
    return !app.client_id.empty() && !app.client_secret.empty() &&
           !refused_apps_.count(base_url + "|" + app.client_id);
  };
  for (const Account& account : store_.accounts()) {
    if (account.is_bluesky() || stored_base(account) != base_url) continue;
    MastodonApp app{account.client_id, account.client_secret};
    if (usable(app)) return app;
  }
  if (auto made = apps_.find(base_url); made != apps_.end() && usable(made->second))
    return made->second;
  return std::nullopt;
}

void AccountFlow::start_mastodon(SignIn sign_in) {
  sign_in.server = url_netloc(sign_in.base_url);
  // The browser's way back is open from the registration on, so its address can be
  // registered; without it the user pastes the code.
  sign_in.state = make_oauth_state();
  redirect_.reset();
  try {
    auto on_code = [&ui = ui_, alive = std::weak_ptr<bool>(alive_), this](const std::string& code) {
      ui.post([alive, this, code] {
        if (!alive.lock() || !arrival_) return;
        host_.set_status_text("Code received from the browser.");
        host_.speak("Code received from the browser.");
        arrival_->deliver(code);
      });
    };
    redirect_ = std::make_unique<LoopbackRedirect>(sign_in.state, on_code);
  } catch (const std::exception&) {
    redirect_.reset();
  }
  if (const std::optional<MastodonApp> app = known_app(sign_in.base_url)) {
    sign_in.app = *app;
    sign_in.app_reused = true;
    if (redirect_ && loopback_apps_.count(sign_in.base_url))
      sign_in.redirect_uri = redirect_->redirect_uri();
    if (const auto known = pkce_servers_.find(sign_in.base_url); known != pkce_servers_.end()) {
      sign_in.pkce = known->second;
      on_registered(sign_in);
      return;
    }
    // A registration stored with an account: the server's metadata is asked once this run.
    run_network(
        std::move(sign_in),
        [service = mastodon_](SignIn& s) { s.pkce = takes_pkce(service, s.base_url); },
        [this](SignIn& s) {
          if (s.pkce) pkce_servers_[s.base_url] = *s.pkce;
          on_registered(s);
        });
    return;
  }
  sign_in.stage = Stage::register_app;
  const std::string website = setting_text(APP_WEBSITE_SETTING, DEFAULT_APP_WEBSITE);
  const std::string loopback = redirect_ ? redirect_->redirect_uri() : std::string();
  run_network(
      std::move(sign_in),
      [service = mastodon_, website, loopback](SignIn& s) {
        bool registered = false;
        if (!loopback.empty()) {
          try {
            s.app = service.register_app(s.base_url, website,
                                         std::string(OOB_REDIRECT_URI) + "\n" + loopback);
            s.redirect_uri = loopback;
            registered = true;
          } catch (const HttpError& refused) {
            // A server that refuses loopback redirects still signs in with a pasted code; one
            // that cannot be reached is not asked twice.
            if (refused.status() < 400 || refused.status() >= 500) throw;
          }
        }
        if (!registered) {
          s.app = service.register_app(s.base_url, website, OOB_REDIRECT_URI);
          s.redirect_uri = OOB_REDIRECT_URI;
        }
        s.pkce = takes_pkce(service, s.base_url);
      },
      [this](SignIn& s) {
        apps_[s.base_url] = s.app;
        if (s.pkce) pkce_servers_[s.base_url] = *s.pkce;
        if (s.redirect_uri != OOB_REDIRECT_URI)
          loopback_apps_.insert(s.base_url);
        else
          loopback_apps_.erase(s.base_url);
        on_registered(s);
      });
}

void AccountFlow::on_registered(SignIn& sign_in) {
  // The verifier goes only to a server that was asked for its challenge.
  const bool pkce = sign_in.pkce.value_or(false);
  sign_in.code_verifier = pkce ? make_pkce_verifier() : std::string();
  if (sign_in.state.empty()) sign_in.state = make_oauth_state();
  const std::string url =
      mastodon_authorize_url(sign_in.base_url, sign_in.app.client_id,
                             pkce ? pkce_challenge(sign_in.code_verifier) : std::string(),
                             sign_in.redirect_uri) +
      "&state=" + sign_in.state;
  auto open = [this, url] {
    try {
      host_.open_in_browser(url);
    } catch (const std::exception& error) {
      // The code dialog still opens: its button tries again.
      host_.set_status_text(
          full_sentence(std::string("Could not open the browser: ") + error.what()));
    }
  };
  open();
  auto arrival = std::make_shared<CodeArrival>();
  arrival->expect_from_browser(redirect_ && sign_in.redirect_uri != OOB_REDIRECT_URI);
  arrival_ = arrival;
  const std::optional<std::string> code = prompts_.ask_authorization_code(open, *arrival);
  arrival_.reset();
  redirect_.reset();
  if (!code) {
    // Silent, but the registration step's "Signing in" must not stay behind.
    if (sign_in.status_shown) host_.set_status_text("");
    return flow_ended();
  }
  sign_in.code = trim(*code);
  sign_in.stage = Stage::exchange_code;
  run_network(
      std::move(sign_in),
      [service = mastodon_](SignIn& s) {
        s.stage = Stage::exchange_code;
        s.token = service.exchange_code(s.base_url, s.app, s.code, s.code_verifier, s.redirect_uri);
        s.stage = Stage::verify;
        s.me = service.verify_credentials(s.base_url, s.token);
      },
      [this](SignIn& s) { on_mastodon_signed_in(s); });
}

void AccountFlow::on_mastodon_signed_in(SignIn& sign_in) {
  Account account;
  account.instance = sign_in.base_url;
  account.client_id = sign_in.app.client_id;
  account.client_secret = sign_in.app.client_secret;
  account.access_token = sign_in.token;
  account.display_name = text_field(sign_in.me, "acct");
  if (account.display_name.empty()) account.display_name = sign_in.base_url;
  account.account_id = id_field(sign_in.me, "id");
  account.platform = "mastodon";
  bool replaced = false;
  try {
    // Signed in again to a record that never learned its id: the id moves it to its key
    // first, so the replacement finds it with its settings.
    if (sign_in.mode == Mode::reauthenticate && !account.account_id.empty())
      on_account_id_learned(sign_in.old_key, account.account_id, account.display_name);
    replaced = index_of_key(account_key(account)) >= 0;
    add_or_replace_account(account);
  } catch (const std::exception& error) {
    fail(sign_in, error.what(), false, 0);
    return;
  }
  told_to_sign_in_.erase(sign_in.old_key);
  told_to_sign_in_.erase(account_key(account));
  if (sign_in.mode == Mode::reauthenticate && replaced) {
    host_.set_status_text("Mastodon account reauthenticated.");
    host_.speak("Mastodon account reauthenticated");
  } else {
    host_.set_status_text("Mastodon account added.");
    host_.speak("Mastodon account added");
  }
  host_.start_live_updates();
  flow_ended();
}

void AccountFlow::add_bluesky(const AddAccountAnswer& answer) {
  SignIn sign_in;
  sign_in.retry = {"bluesky", answer.instance, answer.bluesky_handle};
  sign_in.stage = Stage::bluesky;
  sign_in.server = "Bluesky";
  if (answer.bluesky_handle.empty() || answer.bluesky_password.empty()) {
    host_.show_error("Enter both the Bluesky handle and app password.");
    ui_.post([this, alive = std::weak_ptr<bool>(alive_), retry = sign_in.retry] {
      if (alive.lock()) prompt_add_account(retry);
    });
    return;
  }
  if (!bluesky_) {
    host_.set_status_text("Bluesky accounts are not available yet.");
    host_.speak("Bluesky accounts are not available yet.");
    return flow_ended();
  }
  sign_in.handle = answer.bluesky_handle;
  sign_in.password = answer.bluesky_password;
  run_network(
      std::move(sign_in),
      [login = bluesky_](SignIn& s) { s.account = login(s.handle, s.password, s.service); },
      [this](SignIn& s) {
        try {
          add_or_replace_account(s.account);
        } catch (const std::exception& error) {
          fail(s, error.what(), false, 0);
          return;
        }
        host_.set_status_text("Bluesky account added.");
        host_.speak("Bluesky account added");
        // Its polling starts with the next start of live updates.
        flow_ended();
      });
}

void AccountFlow::add_or_replace_account(const Account& account) {
  std::vector<Account>& accounts = store_.accounts();
  const std::vector<Account> before = accounts;
  const std::string key = account_key(account);
  int index = -1;
  {
    std::lock_guard lock(accounts_mutex_);
    index = index_of_key(key);
    if (index >= 0) {
      // Same account: fresh tokens in place; its secrets keep their name in the store.
      const std::string secret_id = accounts[static_cast<std::size_t>(index)].secret_id;
      accounts[static_cast<std::size_t>(index)] = account;
      accounts[static_cast<std::size_t>(index)].secret_id = secret_id;
    } else {
      accounts.push_back(account);
      index = static_cast<int>(accounts.size()) - 1;
    }
  }
  try {
    store_.save_accounts();
  } catch (...) {
    std::lock_guard lock(accounts_mutex_);
    accounts = before;
    throw;
  }
  switch_account(index);
}

// --- signing in again --------------------------------------------------------------------------

void AccountFlow::on_reauthenticate_mastodon() {
  if (signing_in()) return answer(host_, "A sign-in is already under way.");
  const Account* active = store_.active_account();
  if (!active || active->is_bluesky()) {
    host_.show_error("The current account is not a Mastodon account.");
    return;
  }
  SignIn sign_in;
  sign_in.mode = Mode::reauthenticate;
  sign_in.old_key = account_key(*active);
  sign_in.base_url = stored_base(*active);
  start_mastodon(std::move(sign_in));
}

void AccountFlow::on_reauthenticate_bluesky() {
  if (signing_in()) return answer(host_, "A sign-in is already under way.");
  const Account* active = store_.active_account();
  if (!active || !active->is_bluesky()) {
    host_.show_error("The current account is not a Bluesky account.");
    return;
  }
  const std::optional<std::string> password =
      prompts_.ask_password("Reauthenticate Bluesky Account", "Bluesky app password");
  if (!password) return;
  if (password->empty()) {
    host_.show_error("Enter the Bluesky app password.");
    return;
  }
  if (!bluesky_) {
    host_.set_status_text("Bluesky accounts are not available yet.");
    host_.speak("Bluesky accounts are not available yet.");
    return;
  }
  SignIn sign_in;
  sign_in.mode = Mode::reauthenticate;
  sign_in.stage = Stage::bluesky;
  sign_in.server = "Bluesky";
  sign_in.old_key = account_key(*active);
  sign_in.handle = active->display_name.empty() ? active->client_id : active->display_name;
  sign_in.password = *password;
  sign_in.service = active->instance;
  run_network(
      std::move(sign_in),
      [login = bluesky_](SignIn& s) { s.account = login(s.handle, s.password, s.service); },
      [this](SignIn& s) { on_bluesky_reauthenticated(s); });
}

void AccountFlow::on_bluesky_reauthenticated(SignIn& sign_in) {
  const int index = index_of_key(sign_in.old_key);
  if (index < 0) return;  // deleted meanwhile
  std::vector<Account>& accounts = store_.accounts();
  const std::vector<Account> before = accounts;
  {
    std::lock_guard lock(accounts_mutex_);
    Account& account = accounts[static_cast<std::size_t>(index)];
    account.client_id = sign_in.account.client_id;
    account.client_secret = sign_in.account.client_secret;
    account.access_token = sign_in.account.access_token;
    account.display_name = sign_in.account.display_name;
    account.account_id = sign_in.account.account_id;
    account.instance = sign_in.account.instance;
    account.platform = "bluesky";
  }
  try {
    store_.save_accounts();
  } catch (const std::exception& error) {
    {
      std::lock_guard lock(accounts_mutex_);
      accounts = before;
    }
    fail(sign_in, error.what(), false, 0);
    return;
  }
  const std::string new_key = account_key(accounts[static_cast<std::size_t>(index)]);
  if (new_key != sign_in.old_key) {
    std::lock_guard lock(accounts_mutex_);
    engine_.rename_account_key(sign_in.old_key, new_key);
  }
  host_.create_client();
  engine_.timeline_cache().clear();
  host_.set_status_text("Bluesky account reauthenticated.");
  host_.speak("Bluesky account reauthenticated");
  host_.load_current_area();
}

void AccountFlow::on_token_refused(const std::string& key) {
  if (!told_to_sign_in_.insert(key).second) return;
  const Account* account = store_.account_by_key(key);
  if (!account) return;
  const std::string text = "The server no longer accepts the sign-in of " +
                           account_label(*account) +
                           ". Choose Reauthenticate Mastodon Account in the File menu to sign in "
                           "again.";
  // Posted once more, so it stands after the failure text of the request that was refused.
  ui_.post([this, alive = std::weak_ptr<bool>(alive_), text] {
    if (!alive.lock()) return;
    host_.set_status_text(text);
    host_.speak(text);
  });
}

// --- the network steps -------------------------------------------------------------------------

void AccountFlow::run_network(SignIn sign_in, Step step, Done done) {
  const int attempt = ++attempt_;
  const std::string text = "Signing in to " + sign_in.server + ".";
  in_network_ = true;
  sign_in.status_shown = true;
  busy_ = prompts_.show_busy("Signing In", text, [this, attempt] {
    if (attempt == attempt_) cancel_sign_in();
  });
  host_.set_status_text(text);
  host_.speak(text);
  start_worker([this, alive = std::weak_ptr<bool>(alive_), &ui = ui_, attempt,
                sign_in = std::move(sign_in), step = std::move(step),
                done = std::move(done)]() mutable {
    std::string error;
    bool unreachable = false;
    int status = 0;
    try {
      step(sign_in);
    } catch (const NetworkError& failure) {
      error = failure.what();
      unreachable = true;
    } catch (const HttpError& failure) {
      error = failure.what();
      status = failure.status();
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    // The password has done its one job.
    std::fill(sign_in.password.begin(), sign_in.password.end(), '\0');
    sign_in.password.clear();
    ui.post([this, alive, attempt, sign_in = std::move(sign_in), done = std::move(done), error,
             unreachable, status]() mutable {
      if (!alive.lock() || attempt != attempt_) return;  // gone, or cancelled
      busy_.reset();
      in_network_ = false;
      if (error.empty() && status == 0)
        done(sign_in);
      else
        fail(sign_in, error, unreachable, status);
    });
  });
}

void AccountFlow::cancel_sign_in() {
  ++attempt_;
  redirect_.reset();
  busy_.reset();
  in_network_ = false;
  host_.set_status_text("Sign-in cancelled.");
  host_.speak("Sign-in cancelled");
  flow_ended();
}

std::string AccountFlow::lead_in(const SignIn& sign_in) const {
  const bool bluesky = sign_in.stage == Stage::bluesky;
  if (sign_in.mode == Mode::reauthenticate)
    return bluesky ? "Could not reauthenticate Bluesky account. "
                   : "Could not reauthenticate Mastodon account. ";
  return bluesky ? "Could not add Bluesky account. " : "Could not add Mastodon account. ";
}

void AccountFlow::fail(const SignIn& sign_in, const std::string& error, bool unreachable,
                       int http_status) {
  redirect_.reset();
  std::string detail;
  if (unreachable) {
    detail = full_sentence("Could not reach " + sign_in.server + ": " + error) +
             " Check the server address and the connection, then try again.";
  } else if (http_status != 0 && sign_in.stage == Stage::register_app) {
    detail = full_sentence(sign_in.server + " refused to register FerrowSocial: " + error) +
             " Check that " + sign_in.server + " is a Mastodon server.";
  } else if (http_status != 0 && sign_in.stage == Stage::exchange_code) {
    // A registration the server forgot fails here too; the next try registers anew.
    if (sign_in.app_reused && http_status == 401)
      refused_apps_.insert(sign_in.base_url + "|" + sign_in.app.client_id);
    detail = full_sentence(sign_in.server + " did not accept the authorization code: " + error) +
             " Copy the code from the browser again and paste it whole.";
  } else if (http_status != 0 && sign_in.stage == Stage::verify) {
    detail = full_sentence(sign_in.server + " did not confirm the sign-in: " + error);
  } else {
    detail = full_sentence(error);
  }
  host_.show_error(lead_in(sign_in) + detail);
  if (sign_in.mode == Mode::add) {
    ui_.post([this, alive = std::weak_ptr<bool>(alive_), retry = sign_in.retry] {
      if (alive.lock()) prompt_add_account(retry);
    });
    return;
  }
  flow_ended();
}

void AccountFlow::flow_ended() {
  if (!return_to_manage_) return;
  return_to_manage_ = false;
  ui_.post([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) on_manage_accounts();
  });
}

// --- managing ----------------------------------------------------------------------------------

void AccountFlow::on_manage_accounts() {
  for (;;) {
    std::vector<std::string> labels;
    for (const Account& account : store_.accounts()) labels.push_back(account_label(account));
    const ManageAccountsAnswer answer = prompts_.run_manage_accounts(labels);
    if (answer.action == ManageAccountsAction::close) return;
    if (answer.action == ManageAccountsAction::add) {
      // Signing in runs on after this returns; the dialog shows again once it has ended.
      return_to_manage_ = true;
      prompt_add_account();
      return;
    }
    std::vector<Account>& accounts = store_.accounts();
    const int index = answer.selected_index;
    if (index < 0 || static_cast<std::size_t>(index) >= accounts.size()) continue;
    if (accounts.size() == 1) {
      host_.show_error("At least one account is required.");
      continue;
    }
    const Account chosen = accounts[static_cast<std::size_t>(index)];
    if (!host_.confirm("Delete " + account_label(chosen) + "?", "Delete Account")) continue;
    const std::string key = account_key(chosen);
    const bool was_active = key == store_.active_account_key();
    host_.stop_live_updates();
    {
      std::lock_guard lock(accounts_mutex_);
      accounts.erase(accounts.begin() + index);
    }
    engine_.timeline_caches_by_account().erase(key);
    if (Json& all = ensure_member(store_.settings(), "accounts", Json::object()); all.is_object())
      all.erase(key);
    told_to_sign_in_.erase(key);
    store_.save_accounts();
    if (was_active) {
      switch_account(0);
    } else {
      host_.refresh_accounts_list();
      store_.save_settings();
    }
    host_.speak("Account deleted");
    host_.start_live_updates();
  }
}

// --- switching ---------------------------------------------------------------------------------

void AccountFlow::switch_account(int index) {
  const std::vector<Account>& accounts = store_.accounts();
  if (index < 0 || static_cast<std::size_t>(index) >= accounts.size()) return;
  engine_.remember_current_position();
  const Account& account = accounts[static_cast<std::size_t>(index)];
  const std::string key = account_key(account);
  {
    std::lock_guard lock(accounts_mutex_);
    store_.set_active_account_key(key);
    store_.settings()["active_account"] = key;
  }
  host_.create_client();
  // Caches are filed by account key, so the old account's stays where it is and the new one's
  // is found (empty the first time).
  engine_.loading_timelines().clear();
  host_.reset_account_state(key);
  const std::vector<std::string> order = store_.load_timeline_order();
  host_.apply_timeline_order(order, store_.saved_selected_timeline(order));
  host_.restore_dynamic_timeline_entries();
  host_.refresh_accounts_list();
  store_.save_settings();
  host_.set_status_text("Account selected: " + account_label(account));
  host_.load_current_area();
  timers_.push_back(ui_.call_later(std::chrono::milliseconds(SWITCH_PRELOAD_DELAY_MS),
                                   [this] { host_.preload_core_timelines(); }));
}

void AccountFlow::on_account_changed(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= store_.accounts().size()) return;
  if (account_key(store_.accounts()[static_cast<std::size_t>(row)]) == store_.active_account_key())
    return;
  switch_account(row);
}

void AccountFlow::select_account_by_number(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= store_.accounts().size())
    return answer(host_, no_account_number_message(index + 1));
  switch_account(index);
  // Chosen by its key, not in the Accounts list, whose row the screen reader would read.
  host_.speak("Account selected: " +
              account_label(store_.accounts()[static_cast<std::size_t>(index)]));
}

// --- the own account ---------------------------------------------------------------------------

std::string AccountFlow::ensure_own_account_id() {
  std::shared_ptr<SocialClient> client = host_.active_client();
  std::string key;
  {
    std::lock_guard lock(accounts_mutex_);
    const Account* active = store_.active_account();
    if (!client || !active) return {};
    if (!active->account_id.empty()) return active->account_id;
    // The window never waits for the server: learn_own_account_id's worker fills the id in.
    if (ui_.on_ui_thread()) return {};
    key = account_key(*active);
  }
  const Json me = client->verify_credentials();
  const std::string id = id_field(me, "id");
  if (id.empty()) return {};
  ui_.post([this, alive = std::weak_ptr<bool>(alive_), key, id, acct = text_field(me, "acct")] {
    if (alive.lock()) on_account_id_learned(key, id, acct);
  });
  return id;
}

void AccountFlow::learn_own_account_id() {
  std::shared_ptr<SocialClient> client = host_.active_client();
  const Account* active = store_.active_account();
  if (!client || !active || !active->account_id.empty()) return;
  const std::string key = account_key(*active);
  if (!own_id_checks_.insert(key).second) return;  // already asked
  start_worker([this, alive = std::weak_ptr<bool>(alive_), &ui = ui_, client, key] {
    std::string id, acct, error;
    bool refused = false;
    try {
      const Json me = client->verify_credentials();
      id = id_field(me, "id");
      acct = text_field(me, "acct");
      if (id.empty()) error = "The server did not name the account.";
    } catch (const HttpError& e) {
      // A refused token is told by on_token_refused, with how to sign in again.
      refused = e.status() == 401;
      error = e.what();
    } catch (const std::exception& e) {
      error = e.what();
    }
    ui.post([this, alive, key, id, acct, error, refused] {
      if (!alive.lock()) return;
      own_id_checks_.erase(key);
      if (!id.empty()) return on_account_id_learned(key, id, acct);
      if (!refused) host_.set_status_text("Could not identify your account. " + error);
    });
  });
}

std::string AccountFlow::stored_own_account_id() const {
  std::lock_guard lock(accounts_mutex_);
  const Account* active = store_.active_account();
  return active ? active->account_id : std::string();
}

bool AccountFlow::own_account_pending() {
  const Account* active = store_.active_account();
  if (!host_.active_client() || !active || !active->account_id.empty()) return false;
  learn_own_account_id();
  return true;
}

std::string AccountFlow::own_account_id_for_key(const std::string& key) {
  {
    std::lock_guard lock(accounts_mutex_);
    if (!key.empty() && key != store_.active_account_key()) {
      const Account* account = store_.account_by_key(key);
      return account ? account->account_id : std::string();
    }
  }
  return ensure_own_account_id();
}

bool AccountFlow::is_own_status(const Json& status) {
  const std::string author = id_field(member(status, "account"), "id");
  if (author.empty()) return false;
  const std::string own = ensure_own_account_id();
  return !own.empty() && own == author;
}

void AccountFlow::on_account_id_learned(const std::string& old_key, const std::string& id,
                                        const std::string& acct) {
  std::string new_key;
  {
    std::lock_guard lock(accounts_mutex_);
    const int index = index_of_key(old_key);
    if (index < 0) return;
    Account& account = store_.accounts()[static_cast<std::size_t>(index)];
    if (!account.account_id.empty()) return;
    account.account_id = id;
    if (account.display_name.empty()) account.display_name = acct;
    new_key = account_key(account);
    // Settings, caches, loads and the active key follow the account to its new key.
    engine_.rename_account_key(old_key, new_key);
  }
  if (new_key != old_key) host_.account_key_renamed(old_key, new_key);
  try {
    store_.save_accounts();
    store_.save_settings();
  } catch (const std::exception& error) {
    host_.set_status_text(std::string("Could not save the account. ") + error.what());
  }
}

}  // namespace ferrow
