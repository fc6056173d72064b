#include "auth/login_flow.hpp"

#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "auth/callback_pages.hpp"
#include "auth/callback_request.hpp"
#include "auth/code_exchange.hpp"
#include "auth/device_info.hpp"
#include "auth/diagnostics.hpp"
#include "auth/encoding.hpp"
#include "auth/pkce.hpp"
#include "auth/sign_in_address.hpp"
#include "base/echo.hpp"
#include "platform/browser.hpp"
#include "platform/sockets.hpp"

namespace penwick::auth {

using asio::ip::tcp;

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
            if (!platform::wait_for_input(socket.native_handle(), left)) return;
            asio::error_code failed;
            const std::size_t n = socket.receive(asio::buffer(discard), 0, failed);
            if (failed || n == 0) return;  // closed by the browser, or failed
        }
    }
};

enum class WaitEnd { Done, Cancelled, TimedOut, Failed };

// The listening socket is kept from the programs we start from its creation,
// so none started while it listens (the browser above all) inherits the port.
void open_uninherited(tcp::acceptor& acceptor, const tcp& protocol, asio::error_code& ec) {
    auto socket = platform::open_socket(protocol.family(), protocol.type(), protocol.protocol());
    if (!socket) {
        ec = socket.error();
        return;
    }
    acceptor.assign(protocol, *socket, ec);
    if (ec) platform::close_socket(*socket);
}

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
        open_uninherited(listener.acceptor, endpoint.protocol(), ec);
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
            // asio accepts without keeping the socket from the programs we start; that follows at once.
            if (!ec) platform::keep_from_child_processes(listener.socket.native_handle());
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
        return fail("Login failed: " + echo_of(*query->error) + " — " + echo_of(query->error_description.value_or("")));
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
