#include "routes.hpp"

namespace devservice {

void register_api_routes(httplib::Server&, DevState&) {}

}  // namespace devservice
