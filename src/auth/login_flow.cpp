#include "auth/login_flow.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "auth/diagnostics.hpp"
#include "auth/encoding.hpp"
#include "base/build_config.hpp"
#include "base/json.hpp"
#include "base/white_space.hpp"
#include "net/http_client.hpp"
#include "platform/browser.hpp"

namespace penwick::auth {

using asio::ip::tcp;

// ---------------------------------------------------------------------------
// Addresses and pages

std::string login_redirect_uri() { return std::string(build_config::WEBSITE_BASE_URL) + "/auth-forward"; }

std::string sign_in_address(const PkcePair& pkce, const std::string& state, const DeviceInfo& device) {
    std::string url = build_config::AUTH_BASE_URL;
    url += "/authorize?response_type=code&client_id=";
    url += build_config::OAUTH_CLIENT_ID;
    url += "&redirect_uri=" + percent_encode(login_redirect_uri());
    url += "&scope=" + percent_encode(LOGIN_SCOPE);
    url += "&state=" + state;
    url += "&code_challenge=" + pkce.challenge;
    url += "&code_challenge_method=S256";
    url += "&audience=" + percent_encode(build_config::DEFAULT_API_BASE_URL);
    url += "&device_id=" + percent_encode(device.device_id);
    url += "&os=" + percent_encode(device.os);
    url += "&arch=" + percent_encode(device.arch);
    url += "&app_version=" + percent_encode(device.app_version);
    url += "&locale=" + percent_encode(device.locale);
    return url;
}

namespace {
std::string page_with_body(const std::string& body) {
    return "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}
}  // namespace

std::string login_error_page(std::string_view message) {
    return page_with_body(
        "<html><body><h2>Login failed</h2><p>" + html_escape(message) +
        "</p><p>You can close this tab and try again.</p><script>window.close()</script></body></html>");
}

std::string login_fixed_error_page() {
    return page_with_body(
        "<html><body><h2>Login failed</h2><p>You can close this tab.</p><script>window.close()</script></body></html>");
}

std::string login_success_redirect() {
    return std::string("HTTP/1.1 303 See Other\r\nLocation: ") + build_config::WEBSITE_BASE_URL +
           "/authenticated\r\nCache-Control: no-store\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// ---------------------------------------------------------------------------
// The callback request

CallbackQuery parse_callback_query(std::string_view query) {
    CallbackQuery out;
    std::size_t start = 0;
    while (start <= query.size()) {
        auto end = query.find('&', start);
        auto piece = query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (auto eq = piece.find('='); eq != std::string_view::npos) {
            auto key = piece.substr(0, eq);
            std::optional<std::string>* slot = nullptr;
            if (key == "code")
                slot = &out.code;
            else if (key == "state")
                slot = &out.state;
            else if (key == "error")
                slot = &out.error;
            else if (key == "error_description")
                slot = &out.error_description;
            if (slot) *slot = percent_decode_utf8(std::string(piece.substr(eq + 1))).value_or(std::string());
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

Result<CallbackQuery> parse_callback_request(std::string_view bytes) {
    const std::string text = utf8_lossy(bytes);
    if (text.empty()) return fail("Invalid callback request");
    std::string_view line(text);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto words = split_white_space(line);
    if (words.size() < 2) return fail("Invalid callback request");
    std::string_view target = words[1];
    auto mark = target.find('?');
    if (mark == std::string_view::npos) return fail("No query parameters in callback");
    auto query = target.substr(mark + 1);
    query = query.substr(0, query.find('?'));
    return parse_callback_query(query);
}

// ---------------------------------------------------------------------------
// The callback port within this process

namespace {

// Tells a new attempt when an older attempt of this process still listens on
// the callback port, so it can wait for the older one to let go rather than
// fail to bind.
class CallbackPortGate {
public:
    // Waits until no other attempt holds the port, the attempt is cancelled,
    // or `limit` ran out. Answers true when the port was taken.
    bool acquire(const CancelReceiver& cancel, std::chrono::milliseconds limit) {
        cancel.on_cancel([this] {
            std::lock_guard lock(mutex_);
            cv_.notify_all();
        });
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, limit, [&] { return !held_ || cancel.is_cancelled(); });
        if (held_ || cancel.is_cancelled()) return false;
        held_ = true;
        return true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool held_ = false;
};

CallbackPortGate& port_gate() {
    static CallbackPortGate* gate = new CallbackPortGate();
    return *gate;
}

// The listener, its one connection and the waits on them. The cancel
// channel's watcher reaches it through a weak handle, so a cancel that comes
// after the flow has ended touches nothing.
struct Listener : std::enable_shared_from_this<Listener> {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    tcp::socket socket{io};
    asio::steady_timer timer{io};
    bool holds_gate = false;
    bool cancelled = false;  // touched on the io thread only

    ~Listener() { close_listener(); }

    void close_listener() {
        asio::error_code ignored;
        if (acceptor.is_open()) acceptor.close(ignored);
        if (holds_gate) {
            holds_gate = false;
            port_gate().release();
        }
    }

    void watch(const CancelReceiver& cancel) {
        std::weak_ptr<Listener> weak = shared_from_this();
        cancel.on_cancel([weak] {
            if (auto self = weak.lock()) {
                asio::post(self->io, [raw = self.get()] {
                    raw->cancelled = true;
                    asio::error_code ignored;
                    raw->acceptor.cancel(ignored);
                    raw->socket.cancel(ignored);
                    raw->timer.cancel();
                });
            }
        });
    }

    // Writes a whole response, then lets the browser close first: the side
    // that closes first keeps the connection in TIME_WAIT, and on this fixed
    // port that would refuse the next sign-in's listener for a minute. A
    // browser that stays silently connected is closed after a second.
    // Failures are ignored.
    void answer(const std::string& response) {
        asio::error_code ignored;
        asio::write(socket, asio::buffer(response), ignored);
        wait_for_peer_close(std::chrono::seconds(1));
        socket.shutdown(tcp::socket::shutdown_send, ignored);
        socket.close(ignored);
    }

    void wait_for_peer_close(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char discard[1024];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            pollfd ready{socket.native_handle(), POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return;
            const auto n = ::recv(socket.native_handle(), discard, sizeof discard, 0);
            if (n <= 0) return;  // closed by the browser (0), or failed
        }
    }
};

enum class WaitEnd { Done, Cancelled, TimedOut, Failed };

// The listening socket is close-on-exec from its creation, so no program
// started while it listens (the browser above all) inherits the port.
void open_close_on_exec(tcp::acceptor& acceptor, const tcp& protocol, asio::error_code& ec) {
    const int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC, protocol.protocol());
    if (fd < 0) {
        ec = asio::error_code(errno, asio::system_category());
        return;
    }
    acceptor.assign(protocol, fd, ec);
    if (ec) ::close(fd);
}

// asio accepts without SOCK_CLOEXEC; the flag follows at once.
void set_close_on_exec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

}  // namespace

// ---------------------------------------------------------------------------
// The steps of one attempt

namespace {

// Listens on IPv4 loopback only. The last sign-in's connection can hold the
// port for a moment after its flow has ended; a port still taken after
// `limit` is taken by someone else.
Result<void> bind_with_retry(Listener& listener, const CancelReceiver& cancel, std::chrono::milliseconds limit) {
    asio::error_code ec;
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), LOGIN_CALLBACK_PORT);
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        ec.clear();
        open_close_on_exec(listener.acceptor, endpoint.protocol(), ec);
        if (!ec) listener.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) listener.acceptor.bind(endpoint, ec);
        if (!ec) listener.acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (!ec || ec != asio::error::address_in_use || std::chrono::steady_clock::now() >= give_up) break;
        asio::error_code ignored;
        listener.acceptor.close(ignored);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (cancel.is_cancelled()) {
            listener.close_listener();
            return fail(LOGIN_CANCELLED);
        }
    }
    if (ec) return fail("Failed to bind callback listener: " + ec.message());
    return {};
}

// Runs the listener's io until the operation `start` begins completes, the
// deadline passes or the attempt is cancelled.
template <typename Start>
WaitEnd run_until(Listener& listener, std::chrono::steady_clock::time_point deadline, asio::error_code& io_error,
                  Start start) {
    WaitEnd end = WaitEnd::Done;
    bool settled = false;
    auto settle = [&](WaitEnd how) {
        if (settled) return;
        settled = true;
        end = how;
        asio::error_code ignored;
        listener.acceptor.cancel(ignored);
        listener.socket.cancel(ignored);
        listener.timer.cancel();
    };
    listener.timer.expires_at(deadline);
    listener.timer.async_wait([&](const asio::error_code& ec) {
        if (!ec) settle(WaitEnd::TimedOut);
    });
    start([&](const asio::error_code& ec) {
        if (!ec)
            settle(WaitEnd::Done);
        else if (ec != asio::error::operation_aborted) {
            io_error = ec;
            settle(WaitEnd::Failed);
        }
    });
    listener.io.restart();
    // A cancel posted before this wait began is picked up here too.
    asio::post(listener.io, [&] {
        if (listener.cancelled) settle(WaitEnd::Cancelled);
    });
    while (listener.io.run_one()) {
        if (listener.cancelled && !settled) settle(WaitEnd::Cancelled);
    }
    return end;
}

// Waits for the browser, then reads its one request, both within the same
// deadline.
Result<std::string> wait_for_callback(Listener& listener, std::chrono::steady_clock::time_point deadline) {
    asio::error_code io_error;
    switch (run_until(listener, deadline, io_error, [&](auto done) {
        listener.acceptor.async_accept(listener.socket, [&, done](const asio::error_code& ec) {
            if (!ec) set_close_on_exec(listener.socket.native_handle());
            done(ec);
        });
    })) {
        case WaitEnd::Cancelled:
            return fail(LOGIN_CANCELLED);
        case WaitEnd::TimedOut:
            return fail(LOGIN_TIMED_OUT);
        case WaitEnd::Failed:
            return fail("Failed to accept callback: " + io_error.message());
        case WaitEnd::Done:
            break;
    }

    std::vector<char> buffer(4096);
    std::size_t received = 0;
    switch (run_until(listener, deadline, io_error, [&](auto done) {
        listener.socket.async_read_some(asio::buffer(buffer), [&, done](const asio::error_code& ec, std::size_t n) {
            received = n;
            // A browser that connects and closes sends nothing: that is an
            // empty request, not a read failure.
            done(ec == asio::error::eof ? asio::error_code() : ec);
        });
    })) {
        case WaitEnd::Cancelled:
            return fail(LOGIN_CANCELLED);
        case WaitEnd::TimedOut:
            return fail(LOGIN_TIMED_OUT);
        case WaitEnd::Failed:
            return fail("Failed to read callback: " + io_error.message());
        case WaitEnd::Done:
            break;
    }
    return std::string(buffer.data(), received);
}

// Why the exchange failed: the text for the browser's page and the answer.
struct Refusal {
    const char* page_message;
    std::string answer;
};

Refusal refusal(const char* page_message, std::string answer) { return {page_message, std::move(answer)}; }

// Trades the authorization code for the tokens at the identity provider.
std::expected<TokenPair, Refusal> exchange_code(const std::string& code, const std::string& verifier) {
    const Json body = {
        {"client_id", build_config::OAUTH_CLIENT_ID},
        {"code", code},
        {"code_verifier", verifier},
        {"grant_type", "authorization_code"},
        {"redirect_uri", login_redirect_uri()},
    };
    auto client = net::HttpClient::build(net::ClientKind::IdentityProvider);
    if (!client)
        return std::unexpected(refusal("Token exchange request failed", "Token exchange failed: " + client.error()));
    // A body that breaks off after the head is an unreadable answer, not a failed send.
    auto exchanged = client->send_receiving(
        net::Request::post_json(std::string(build_config::AUTH_BASE_URL) + "/oauth/token", body));
    if (!exchanged)
        return std::unexpected(refusal("Token exchange request failed", "Token exchange failed: " + exchanged.error()));
    const net::Response& response = exchanged->response;
    if (!response.is_success())
        return std::unexpected(
            refusal("Token exchange returned an error",
                    "Token exchange error: " + (exchanged->body_error ? std::string() : response.body)));
    if (exchanged->body_error)
        return std::unexpected(
            refusal("Failed to parse token response", "Failed to parse token response: " + *exchanged->body_error));
    Json tokens;
    try {
        tokens = Json::parse(response.body);
    } catch (const Json::exception& error) {
        return std::unexpected(
            refusal("Failed to parse token response", "Failed to parse token response: " + json_error_text(error)));
    }
    if (!tokens.is_object() || !tokens.contains("access_token") || !tokens["access_token"].is_string())
        return std::unexpected(refusal("No access token in response", "No access_token in response"));

    TokenPair pair;
    pair.access_token = tokens["access_token"].get<std::string>();
    if (tokens.contains("refresh_token") && tokens["refresh_token"].is_string())
        pair.refresh_token = tokens["refresh_token"].get<std::string>();
    return pair;
}

}  // namespace

// ---------------------------------------------------------------------------
// The flow

LoginOutcome run_login_flow(CancelReceiver cancel, const LoginFlowOptions& options) {
    // Preparing.
    const PkcePair pkce = generate_pkce();
    const std::string state = random_base64url(16);
    const DeviceInfo device = collect_device_info();
    const std::string address = sign_in_address(pkce, state, device);

    if (cancel.is_cancelled()) return fail(LOGIN_CANCELLED);

    auto listener = std::make_shared<Listener>();
    listener->holds_gate = port_gate().acquire(cancel, options.port_release_wait);
    if (cancel.is_cancelled()) return fail(LOGIN_CANCELLED);

    // Listening, within the same bounded wait as the gate's.
    if (auto bound = bind_with_retry(*listener, cancel, options.port_release_wait); !bound)
        return std::unexpected(bound.error());

    auto open = options.open_browser ? options.open_browser : platform::open_in_browser;
    // Without a browser the attempt ends at once: the listener closes with
    // it, so the address would be of no use to anyone opening it by hand.
    if (auto opened = open(address); !opened) {
        print_line("[auth] no browser could be opened: " + opened.error());
        return fail("Failed to open browser: " + opened.error());
    }

    // Waiting, ended early by a cancellation.
    listener->watch(cancel);
    auto request = wait_for_callback(*listener, std::chrono::steady_clock::now() + options.wait);
    if (!request) return std::unexpected(request.error());

    // Checking: from here on the attempt runs to its end.
    auto query = parse_callback_request(*request);
    if (!query) return std::unexpected(query.error());

    if (query->error) {
        listener->answer(login_fixed_error_page());
        listener->close_listener();
        return fail("Login failed: " + *query->error + " — " + query->error_description.value_or(""));
    }
    listener->close_listener();

    auto refuse = [&](const char* page_message, std::string answer) -> LoginOutcome {
        listener->answer(login_error_page(page_message));
        return fail(std::move(answer));
    };
    if (!query->code) return refuse("No authorization code received", "No code in callback");
    if (!query->state) return refuse("No state parameter in callback", "No state in callback");
    if (*query->state != state)
        return refuse("State mismatch — possible CSRF attack", "State mismatch — possible CSRF");

    // Exchanging the code.
    auto pair = exchange_code(*query->code, pkce.verifier);
    if (!pair) return refuse(pair.error().page_message, std::move(pair.error().answer));
    listener->answer(login_success_redirect());
    return *pair;
}

}  // namespace penwick::auth
