// Boost.URL is compiled into the service from its header-only source.
#include <boost/url/src.hpp>
