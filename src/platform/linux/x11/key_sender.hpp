#pragma once
// Key input through the XTEST extension, on a connection of its own.
#include <memory>

#include "platform/key_sender.hpp"

namespace penwick::platform::x11 {

class X11KeySender : public KeySender {
public:
    // Opens the connection (the display named by $DISPLAY) and looks up the
    // key codes of the six keys; fails when either is impossible.
    static Result<std::unique_ptr<X11KeySender>> open();
    ~X11KeySender() override;  // releases the keys still held down

    Result<void> send(Key key, KeyAction action) override;

private:
    struct Impl;
    explicit X11KeySender(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace penwick::platform::x11
