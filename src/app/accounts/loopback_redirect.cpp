/*
 * Takes the browser's answer to a sign-in over a local HTTP server that runs on its own thread.
 * The request handler checks the state first, then the code, and hands a good code to the
 * callback, which it gives up under a lock so that it runs at most once. The constructor binds the
 * port before it starts the thread, and the destructor stops the server and joins.
 */
#include "app/accounts/loopback_redirect.hpp"

#include <chrono>
#include <stdexcept>

#include <httplib.h>

#include "base/crypto.hpp"

namespace ferrow {

namespace {

constexpr const char* PAGE_TYPE = "text/html; charset=utf-8";

std::string page(const std::string& title, const std::string& text) {
  return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body><h1>" + title + "</h1><p>" + text + "</p></body></html>";
}

}  // namespace

std::string make_oauth_state() {
  static const char* const HEX = "0123456789abcdef";
  std::string state;
  // Each byte gives two hex digits, high half first, so 16 bytes make 32 characters that need no
  // escaping in a URL.
  for (const char byte : random_bytes(16)) {
    state.push_back(HEX[(static_cast<unsigned char>(byte) >> 4) & 0xf]);
    state.push_back(HEX[static_cast<unsigned char>(byte) & 0xf]);
  }
  return state;
}

LoopbackRedirect::LoopbackRedirect(std::string state, CodeReceived on_code)
    : server_(std::make_unique<httplib::Server>()),
      state_(std::move(state)),
      on_code_(std::move(on_code)) {
  server_->Get(LOOPBACK_CALLBACK_PATH, [this](const httplib::Request& request,
                                              httplib::Response& response) {
    const std::string code = request.get_param_value("code");
    if (request.get_param_value("state") != state_) {
      response.status = 400;
      response.set_content(page("Sign-in not accepted",
                                "This page does not belong to the sign-in FerrowSocial is "
                                "waiting for. Start the sign-in again from FerrowSocial."),
                           PAGE_TYPE);
      return;
    }
    if (code.empty()) {
      response.set_content(page("Sign-in refused",
                                "The server gave no code. Go back to FerrowSocial and try again."),
                           PAGE_TYPE);
      return;
    }
    CodeReceived deliver;
    {
      // The lock covers only the take-over, so two requests can't both get the callback, and the
      // callback itself runs without the mutex held.
      std::lock_guard<std::mutex> lock(mutex_);
      deliver = std::move(on_code_);
      on_code_ = nullptr;
    }
    if (deliver) deliver(code);
    response.set_content(page("Signed in", "You can close this page and go back to FerrowSocial."),
                         PAGE_TYPE);
  });
  // Binding apart from listening makes the port known before the thread starts, so redirect_uri()
  // is usable as soon as the constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("Could not listen for the browser's answer.");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

LoopbackRedirect::~LoopbackRedirect() {
  // A stop before the listener runs would be lost, and the join would wait for ever.
  for (int i = 0; i < 1000 && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Stopping ends listen_after_bind(), which lets the join finish before the members the handler
  // uses are destroyed.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackRedirect::redirect_uri() const {
  return "http://127.0.0.1:" + std::to_string(port_) + LOOPBACK_CALLBACK_PATH;
}

}  // namespace ferrow
