// The website's two sign-in pages: the redirect target that forwards the
// browser to the program's loopback listener, and the confirmation page.
#include "routes.hpp"

namespace devservice {

void register_web_routes(httplib::Server& server, DevState& state) {
    state.get(server, "/web/auth-forward", [](const httplib::Request& req, httplib::Response& res) {
        auto at = req.target.find('?');
        std::string query = at == std::string::npos ? std::string() : req.target.substr(at);
        res.status = 302;
        res.set_header("Location", "http://127.0.0.1:12649/" + query);
        res.set_content("<html><body>Returning to Penwick…</body></html>", "text/html; charset=utf-8");
    });
    state.get(server, "/web/authenticated", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><h2>You are signed in</h2><p>You can close this tab.</p></body></html>",
                        "text/html; charset=utf-8");
    });
}

}  // namespace devservice
