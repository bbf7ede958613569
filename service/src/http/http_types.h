#pragma once
// The HTTP message types of the service (Boost.Beast).

#include <boost/beast/http.hpp>

namespace snapveil::service {

namespace http = boost::beast::http;
using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;

}  // namespace snapveil::service
