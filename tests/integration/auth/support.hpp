#pragma once
// Shared pieces of the sign-in integration tests: a client for the loopback
// listener, a flow started in the background, and capture of standard error.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "auth/login_flow.hpp"
#include "support/dev_service.hpp"

namespace penwick::auth::it {

using namespace std::chrono_literals;

// True when a listener like the flow's could bind the callback port now.
inline bool callback_port_bindable_now() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io);
    asio::error_code ec;
    asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), LOGIN_CALLBACK_PORT);
    acceptor.open(endpoint.protocol(), ec);
    acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    acceptor.bind(endpoint, ec);
    return !ec;
}

// True when the port becomes bindable within the flow's own bounded wait for
// a port that the last connection still holds for a moment.
inline bool callback_port_bindable() {
    const auto give_up = std::chrono::steady_clock::now() + 2s;
    while (!callback_port_bindable_now()) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Connects to the listener, sends `request` (nothing when empty) and answers
// every byte written back until the listener closes (or 10 s pass).
inline std::string exchange_with_listener(const std::string& request) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::address_v4::loopback(), LOGIN_CALLBACK_PORT});
    // Like a browser that has said all it will say; the listener closes once
    // it has answered.
    if (!request.empty()) asio::write(socket, asio::buffer(request));
    socket.shutdown(asio::ip::tcp::socket::shutdown_send);
    std::string received;
    struct timeval tv {
        10, 0
    };
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[4096];
    asio::error_code ec;
    while (true) {
        std::size_t n = socket.read_some(asio::buffer(buffer), ec);
        if (ec) break;
        received.append(buffer, n);
    }
    return received;
}

// The value of `key` in the query of `url` (still encoded).
inline std::string query_value(const std::string& url, const std::string& key) {
    auto at = url.find('?');
    if (at == std::string::npos) return {};
    for (const auto& [k, v] : testing::DevService::split_query(url.substr(at + 1)))
        if (k == key) return v;
    return {};
}

// A flow running in the background whose browser is a stand-in that only
// reports the sign-in address.
struct BackgroundFlow {
    CancelSender cancel;
    std::future<LoginOutcome> outcome;
    std::promise<std::string> opened;
    std::shared_future<std::string> address = opened.get_future().share();

    explicit BackgroundFlow(LoginFlowOptions options = {}) {
        auto [sender, receiver] = make_cancel_channel();
        cancel = std::move(sender);
        options.open_browser = [this](const std::string& url) -> Result<void> {
            opened.set_value(url);
            return {};
        };
        outcome = std::async(std::launch::async, [receiver, options] { return run_login_flow(receiver, options); });
    }
    // Waits until the listener is up and the browser was "opened".
    std::string wait_listening() {
        if (address.wait_for(10s) != std::future_status::ready) return {};
        return address.get();
    }
    std::string state() { return query_value(wait_listening(), "state"); }
    LoginOutcome result() {
        if (outcome.wait_for(30s) != std::future_status::ready) return fail("the flow did not end");
        return outcome.get();
    }
};

}  // namespace penwick::auth::it
