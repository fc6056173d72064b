#pragma once
// Shared state of the development service: the record of every request, the
// misbehaviour rules set through the control API, and what the identity
// provider has issued.
#include <httplib.h>

#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace devservice {

using Json = nlohmann::json;

// One misbehaviour: applied to requests of `route` before its normal handler.
struct Rule {
    std::string route;          // a request path ("/idp/oauth/token") or a registered pattern
    std::optional<int> status;  // answer with this status instead of the handler
    std::optional<std::string> body;
    std::vector<std::pair<std::string, std::string>> headers;
    int delay_ms = 0;   // wait first
    bool drop = false;  // close the connection without an answer
    // Answer with the request echoed, as a careless provider's error does:
    // {"error": "echo", "error_description": BODY " " AUTHORIZATION-HEADER}.
    bool echo = false;
    std::optional<int> times;  // how many requests it applies to; none: all
};

// What the identity provider remembers of one authorization code.
struct IssuedCode {
    std::string client_id;
    std::string redirect_uri;
    std::string code_challenge;
    std::string code_challenge_method;
};

class DevState {
public:
    // Keeps the refresh tokens in `path` (a JSON object token -> e-mail), so a
    // sign-in outlives a restart of the service; loads what the file holds.
    // The error text when an existing file cannot be read.
    std::optional<std::string> keep_refresh_tokens_in(std::string path);

    // Records a request ({method, path, query, headers, body}).
    void record(const httplib::Request& req);
    // Every recorded request in arrival order; with `path`, those to that path only.
    Json requests(const std::optional<std::string>& path = std::nullopt) const;
    // Clears the records, the rules and everything issued.
    void reset();

    // Parses and adds a rule; the error text when the JSON is not a rule.
    std::optional<std::string> add_rule(const Json& rule);

    // Wraps a route's handler: records the request, applies the first live
    // rule for `route` (or for the request's path) and otherwise runs `normal`.
    httplib::Server::Handler handle(std::string route, httplib::Server::Handler normal);

    // Convenience for route files: registers `handle(pattern, normal)`.
    void get(httplib::Server& server, const std::string& pattern, httplib::Server::Handler normal);
    void post(httplib::Server& server, const std::string& pattern, httplib::Server::Handler normal);

    // Identity provider bookkeeping.
    std::string issue_code(IssuedCode code);
    std::optional<IssuedCode> redeem_code(const std::string& code);
    // Issues an access token (for `email`) and, when asked, a refresh token.
    std::pair<std::string, std::optional<std::string>> issue_tokens(const std::string& email, bool with_refresh);
    std::optional<std::string> email_for_refresh_token(const std::string& token) const;
    // The e-mail address behind a valid access token; none when it was never issued.
    std::optional<std::string> email_for_access_token(const std::string& token) const;

private:
    std::optional<Rule> take_rule(const std::string& route, const std::string& path);
    void save_refresh_tokens_locked() const;

    mutable std::mutex mutex_;
    std::vector<Json> records_;
    std::deque<Rule> rules_;
    std::map<std::string, IssuedCode> codes_;
    std::map<std::string, std::string> access_tokens_;   // token -> email
    std::map<std::string, std::string> refresh_tokens_;  // token -> email
    std::string refresh_tokens_file_;                    // empty: kept in memory only
};

// A random URL-safe token of `bytes` random bytes.
std::string random_token(std::size_t bytes = 24);

// Closes the request's connection at once, without an answer.
void drop_connection(const httplib::Request& req);

// Marks the current request as recorded (the catch-all recorder skips it).
void mark_recorded();
bool take_recorded_mark();

}  // namespace devservice
