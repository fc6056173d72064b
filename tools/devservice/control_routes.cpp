// The control API tests use: health, the request record, reset, misbehaviour
// rules, and ready-made tokens.
#include "routes.hpp"

namespace devservice {

void register_control_routes(httplib::Server& server, DevState& state) {
    server.Get("/__dev/health", [](const httplib::Request&, httplib::Response& res) {
        answer_json(res, {{"ok", true}});
    });
    server.Get("/__dev/requests", [&state](const httplib::Request& req, httplib::Response& res) {
        std::optional<std::string> path;
        if (req.has_param("path")) path = req.get_param_value("path");
        answer_json(res, state.requests(path));
    });
    server.Post("/__dev/reset", [&state](const httplib::Request&, httplib::Response& res) {
        state.reset();
        answer_json(res, {{"ok", true}});
    });
    server.Post("/__dev/behave", [&state](const httplib::Request& req, httplib::Response& res) {
        auto rule = Json::parse(req.body, nullptr, false);
        if (rule.is_discarded()) return answer_json(res, {{"error", "the body is not JSON"}}, 400);
        if (auto error = state.add_rule(rule)) return answer_json(res, {{"error", *error}}, 400);
        answer_json(res, {{"ok", true}});
    });
    // Issues tokens as a completed sign-in would: {"email"?, "refresh"?: bool}.
    server.Post("/__dev/tokens", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = Json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
        if (!body.is_object()) return answer_json(res, {{"error", "the body is not a JSON object"}}, 400);
        auto email = body.value("email", std::string("dev@penwick.test"));
        auto [access, refresh] = state.issue_tokens(email, body.value("refresh", true));
        Json out = {{"access_token", access}};
        if (refresh) out["refresh_token"] = *refresh;
        answer_json(res, out);
    });
    // Requests nobody routed (404s and the like) are recorded too.
    server.set_post_routing_handler([&state](const httplib::Request& req, httplib::Response&) {
        if (take_recorded_mark()) return;
        if (req.path.rfind("/__dev/", 0) == 0) return;
        state.record(req);
    });
}

}  // namespace devservice
