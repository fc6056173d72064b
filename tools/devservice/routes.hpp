#pragma once
// The route files of the development service. Each registers its routes on a
// server; both servers (HTTPS and plain HTTP) get the same routes.
#include <httplib.h>

#include "dev_state.hpp"

namespace devservice {

// /__dev/health, /__dev/requests, /__dev/reset, /__dev/behave
void register_control_routes(httplib::Server& server, DevState& state);
// /idp/authorize, /idp/oauth/token, /idp/userinfo
void register_idp_routes(httplib::Server& server, DevState& state);
// /web/auth-forward, /web/authenticated
void register_web_routes(httplib::Server& server, DevState& state);
// /v1/... (the service API)
void register_api_routes(httplib::Server& server, DevState& state);
// the update manifest and packages
void register_update_routes(httplib::Server& server, DevState& state);

}  // namespace devservice
