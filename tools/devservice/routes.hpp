#pragma once
// The route files of the development service. Each registers its routes on a
// server; both servers (HTTPS and plain HTTP) get the same routes.
//
// Control API (tests):
//   GET  /__dev/health              {"ok":true}
//   GET  /__dev/requests[?path=P]   every recorded request {method, path, query (raw), headers, body}
//   POST /__dev/reset               clears records, rules, issued codes and tokens
//   POST /__dev/behave              a rule {route, status?, body?, headers?, delay_ms?, drop?, times?}:
//                                   for requests to `route` (a path or a registered pattern) it waits
//                                   delay_ms, then drops the connection, or answers status/body/headers
//                                   instead of the handler (a body that is not a string is sent as JSON),
//                                   or, with neither, runs the handler late. Rules apply first-added
//                                   first; `times` limits how often one applies.
//   POST /__dev/tokens              {"email"?, "refresh"?} issues tokens as a finished sign-in would
//
// Identity provider: /idp/authorize redirects (302) to redirect_uri with a
// fresh code and the same state (S256 challenge required; offline_access in
// the scope earns a refresh token); /idp/oauth/token takes a JSON body for the
// authorization_code grant (code, client_id, redirect_uri and code_verifier
// must match) and the refresh_token grant (a refresh token it issued; answers
// a new pair); /idp/userinfo answers {"sub","email","email_verified"} for an
// access token it issued, 401 otherwise.
// Website: /web/auth-forward redirects to http://127.0.0.1:12649/ with the
// query unchanged; /web/authenticated is the confirmation page.
//
// Route files register through DevState::get/post (or wrap a handler with
// DevState::handle) so requests are recorded and rules apply.
#include <httplib.h>

#include "dev_state.hpp"

namespace devservice {

// Answers `body` as JSON with `status`.
inline void answer_json(httplib::Response& res, const Json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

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
