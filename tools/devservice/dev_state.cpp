#include "dev_state.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sodium.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace devservice {

namespace {
thread_local bool recorded_mark = false;

std::string query_of(const httplib::Request& req) {
    auto at = req.target.find('?');
    return at == std::string::npos ? std::string() : req.target.substr(at + 1);
}

int port_of(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// The socket of a plain-HTTP request: the open socket whose two ends have the
// request's ports.
int find_socket(int local_port, int remote_port) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* entry = readdir(dir)) {
        int fd = std::atoi(entry->d_name);
        if (fd <= 2) continue;
        sockaddr_storage local{}, peer{};
        socklen_t local_len = sizeof local, peer_len = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) continue;
        if (port_of(local) == local_port && port_of(peer) == remote_port) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}
}  // namespace

std::string random_token(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    std::string text(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), raw.data(), raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

void drop_connection(const httplib::Request& req) {
    int fd = -1;
    if (req.ssl)
        fd = SSL_get_fd(req.ssl);
    else
        fd = find_socket(req.local_port, req.remote_port);
    if (fd < 0) return;
    linger abort_now{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_now, sizeof abort_now);
    shutdown(fd, SHUT_RDWR);
}

void mark_recorded() { recorded_mark = true; }
bool take_recorded_mark() { return std::exchange(recorded_mark, false); }

void DevState::record(const httplib::Request& req) {
    Json headers = Json::object();
    for (const auto& [name, value] : req.headers) {
        // httplib adds the connection's addresses as pseudo-headers.
        if (name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" || name == "REMOTE_PORT") continue;
        // Only the first value of a repeated header is kept.
        if (!headers.contains(name)) headers[name] = value;
    }
    Json entry = {{"method", req.method},
                  {"path", req.path},
                  {"query", query_of(req)},
                  {"headers", std::move(headers)},
                  {"body", req.body}};
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(entry));
}

Json DevState::requests(const std::optional<std::string>& path) const {
    std::lock_guard lock(mutex_);
    Json out = Json::array();
    for (const auto& entry : records_) {
        if (!path || entry["path"] == *path) out.push_back(entry);
    }
    return out;
}

void DevState::reset() {
    std::lock_guard lock(mutex_);
    records_.clear();
    rules_.clear();
    codes_.clear();
    access_tokens_.clear();
    refresh_tokens_.clear();
    save_refresh_tokens_locked();
}

std::optional<std::string> DevState::keep_refresh_tokens_in(std::string path) {
    std::lock_guard lock(mutex_);
    refresh_tokens_file_ = std::move(path);
    std::ifstream in(refresh_tokens_file_);
    if (!in) return std::nullopt;  // nothing kept yet
    auto kept = Json::parse(in, nullptr, false);
    if (!kept.is_object()) return refresh_tokens_file_ + " is not a JSON object";
    for (const auto& [token, email] : kept.items())
        if (email.is_string()) refresh_tokens_[token] = email.get<std::string>();
    return std::nullopt;
}

void DevState::save_refresh_tokens_locked() const {
    if (refresh_tokens_file_.empty()) return;
    // Written whole to a private file beside the target, then moved over it.
    const std::string temporary = refresh_tokens_file_ + ".tmp";
    const mode_t old_mask = ::umask(077);
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << Json(refresh_tokens_).dump();
    }
    ::umask(old_mask);
    std::rename(temporary.c_str(), refresh_tokens_file_.c_str());
}

std::optional<std::string> DevState::add_rule(const Json& json) {
    if (!json.is_object()) return "a rule is a JSON object";
    if (!json.contains("route") || !json["route"].is_string()) return "a rule needs a string \"route\"";
    Rule rule;
    rule.route = json["route"].get<std::string>();
    try {
        if (json.contains("status")) rule.status = json["status"].get<int>();
        if (json.contains("body")) {
            const auto& body = json["body"];
            rule.body = body.is_string() ? body.get<std::string>() : body.dump();
        }
        if (json.contains("headers")) {
            if (!json["headers"].is_object()) return "\"headers\" must be an object of strings";
            for (const auto& [name, value] : json["headers"].items())
                rule.headers.emplace_back(name, value.get<std::string>());
        }
        if (json.contains("delay_ms")) rule.delay_ms = json["delay_ms"].get<int>();
        if (json.contains("drop")) rule.drop = json["drop"].get<bool>();
        if (json.contains("echo")) rule.echo = json["echo"].get<bool>();
        if (json.contains("times")) rule.times = json["times"].get<int>();
    } catch (const Json::exception& error) {
        return std::string("bad rule: ") + error.what();
    }
    std::lock_guard lock(mutex_);
    rules_.push_back(std::move(rule));
    return std::nullopt;
}

std::optional<Rule> DevState::take_rule(const std::string& route, const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (it->route != route && it->route != path) continue;
        Rule rule = *it;
        if (it->times) {
            if (--*it->times <= 0) rules_.erase(it);
        }
        return rule;
    }
    return std::nullopt;
}

httplib::Server::Handler DevState::handle(std::string route, httplib::Server::Handler normal) {
    return [this, route = std::move(route), normal = std::move(normal)](const httplib::Request& req,
                                                                        httplib::Response& res) {
        record(req);
        mark_recorded();
        if (auto rule = take_rule(route, req.path)) {
            if (rule->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(rule->delay_ms));
            if (rule->drop) {
                drop_connection(req);
                return;
            }
            if (rule->echo) {
                res.status = rule->status.value_or(400);
                const Json echoed = {{"error", "echo"},
                                     {"error_description", req.body + " " + req.get_header_value("Authorization")}};
                res.set_content(echoed.dump(), "application/json");
                return;
            }
            if (rule->status || rule->body || !rule->headers.empty()) {
                res.status = rule->status.value_or(200);
                std::string type = "application/json";
                for (const auto& [name, value] : rule->headers) {
                    if (strcasecmp(name.c_str(), "Content-Type") == 0)
                        type = value;
                    else
                        res.set_header(name, value);
                }
                res.set_content(rule->body.value_or(""), type);
                return;
            }
        }
        normal(req, res);
    };
}

void DevState::get(httplib::Server& server, const std::string& pattern, httplib::Server::Handler normal) {
    server.Get(pattern, handle(pattern, std::move(normal)));
}

void DevState::post(httplib::Server& server, const std::string& pattern, httplib::Server::Handler normal) {
    server.Post(pattern, handle(pattern, std::move(normal)));
}

std::string DevState::issue_code(IssuedCode code) {
    auto text = random_token(18);
    std::lock_guard lock(mutex_);
    codes_[text] = std::move(code);
    return text;
}

std::optional<IssuedCode> DevState::redeem_code(const std::string& code) {
    std::lock_guard lock(mutex_);
    auto it = codes_.find(code);
    if (it == codes_.end()) return std::nullopt;
    auto issued = std::move(it->second);
    codes_.erase(it);
    return issued;
}

std::pair<std::string, std::optional<std::string>> DevState::issue_tokens(const std::string& email, bool with_refresh) {
    auto access = "at-" + random_token();
    std::optional<std::string> refresh;
    if (with_refresh) refresh = "rt-" + random_token();
    std::lock_guard lock(mutex_);
    access_tokens_[access] = email;
    if (refresh) {
        refresh_tokens_[*refresh] = email;
        save_refresh_tokens_locked();
    }
    return {access, refresh};
}

std::optional<std::string> DevState::email_for_refresh_token(const std::string& token) const {
    std::lock_guard lock(mutex_);
    auto it = refresh_tokens_.find(token);
    if (it == refresh_tokens_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> DevState::email_for_access_token(const std::string& token) const {
    std::lock_guard lock(mutex_);
    auto it = access_tokens_.find(token);
    if (it == access_tokens_.end()) return std::nullopt;
    return it->second;
}

}  // namespace devservice
