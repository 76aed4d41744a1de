// cpp-httplib opened on demand: only the sign-in's listener for the browser's answer uses it,
// and it brings OpenSSL and brotli with it. Its functions are C++ members, defined here under
// their mangled names (FERROW_ON_DEMAND_AS); httplib.h is not included, so that its own
// declarations of the same functions do not meet these.

#include <cstddef>
#include <functional>
#include <string>

#include "platform/linux/on_demand/library.hpp"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace ferrow::platform::httplib_on_demand {

constinit OnDemandLibrary httplib_library("libcpp-httplib.so.0.11");

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// Server::Server()
FERROW_ON_DEMAND_AS(httplib_library, "_ZN7httplib6ServerC1Ev", void, construct_server,
                    (void* server), (server))
// int Server::bind_to_any_port(const std::string& host, int socket_flags)
FERROW_ON_DEMAND_AS(
    httplib_library,
    "_ZN7httplib6Server16bind_to_any_portERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEi",
    int, bind_to_any_port, (void* server, const std::string& host, int socket_flags),
    (server, host, socket_flags))
// bool Server::listen_after_bind()
FERROW_ON_DEMAND_AS(httplib_library, "_ZN7httplib6Server17listen_after_bindEv", bool,
                    listen_after_bind, (void* server), (server))
// bool Server::is_running() const
FERROW_ON_DEMAND_AS(httplib_library, "_ZNK7httplib6Server10is_runningEv", bool, is_running,
                    (const void* server), (server))
// void Server::stop()
FERROW_ON_DEMAND_AS(httplib_library, "_ZN7httplib6Server4stopEv", void, stop, (void* server),
                    (server))
// Server& Server::Get(const std::string& pattern, Handler handler)
FERROW_ON_DEMAND_AS(httplib_library,
                    "_ZN7httplib6Server3GetERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES"
                    "t8functionIFvRKNS_7RequestERNS_8ResponseEEE",
                    void*, get, (void* server, const std::string& pattern, Handler handler),
                    (server, pattern, std::move(handler)))
// std::string Request::get_param_value(const std::string& key, size_t id) const
FERROW_ON_DEMAND_AS(
    httplib_library,
    "_ZNK7httplib7Request15get_param_valueERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEm",
    std::string, get_param_value, (const void* request, const std::string& key, std::size_t id),
    (request, key, id))
// void Response::set_content(const std::string& body, const std::string& content_type)
FERROW_ON_DEMAND_AS(
    httplib_library,
    "_ZN7httplib8Response11set_contentERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES8_",
    void, set_content, (void* response, const std::string& body, const std::string& content_type),
    (response, body, content_type))

}  // namespace ferrow::platform::httplib_on_demand
