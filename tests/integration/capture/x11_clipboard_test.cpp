// The X11 clipboard between separate connections, as between applications.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <tuple>

#include <X11/Xlib.h>

#include "clipboard_printer.hpp"
#include "platform/linux/x11/clipboard.hpp"

namespace penwick::platform::x11 {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    return data;
}

std::shared_ptr<X11Clipboard> open_clipboard(X11ClipboardOptions options = {}) {
    auto opened = X11Clipboard::open(options);
    if (!opened) ADD_FAILURE() << opened.error();
    return opened ? *opened : nullptr;
}

class X11ClipboardTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-desktop.sh)";
    }
};

const ClipboardContent MIXED = {
    {"UTF8_STRING", "UTF8_STRING", 8, bytes("Gr\u00fc\u00dfe \u2713")},
    {"text/html", "text/html", 8, bytes("<p>Gr\u00fc\u00dfe</p>")},
    {"text/uri-list", "text/uri-list", 8, bytes("file:///tmp/a.txt\r\nfile:///tmp/b%20c.txt\r\n")},
    {"application/x-binary-test", "application/x-binary-test", 8, {0, 1, 0, 255, 0}},
    {"application/x-pairs", "INTEGER", 16, {1, 0, 2, 0, 3, 0}},
    {"application/x-words", "CARDINAL", 32, {1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}},
    // Larger than one request: goes out and comes back in INCR chunks.
    {"image/png", "image/png", 8, pattern(3 * 1024 * 1024 + 5)},
};

TEST_F(X11ClipboardTest, EveryFormatPassesByteForByteFromOwnerToOwner) {
    auto first = open_clipboard(), second = open_clipboard(), third = open_clipboard();
    ASSERT_TRUE(first && second && third);
    ASSERT_TRUE(first->restore(MIXED).has_value());
    EXPECT_TRUE(first->owns_clipboard());

    auto saved = second->save();
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(*saved, MIXED);

    // The second takes over with what it saved and serves it in turn.
    ASSERT_TRUE(second->restore(*saved).has_value());
    EXPECT_FALSE(first->owns_clipboard());
    EXPECT_EQ(third->save(), MIXED);
    EXPECT_EQ(third->read_text(), "Gr\u00fc\u00dfe \u2713");
}

TEST_F(X11ClipboardTest, TextWriteReadAndClear) {
    auto writer = open_clipboard(), reader = open_clipboard();
    ASSERT_TRUE(writer && reader);
    ASSERT_TRUE(writer->write_text("caf\u00e9").has_value());
    EXPECT_EQ(reader->read_text(), "caf\u00e9");
    EXPECT_EQ(writer->read_text(), "caf\u00e9");

    ASSERT_TRUE(writer->write_text("").has_value());
    EXPECT_EQ(reader->read_text(), "");

    // Any client may empty the clipboard; the owner stops serving.
    ASSERT_TRUE(reader->clear().has_value());
    EXPECT_FALSE(writer->owns_clipboard());
    EXPECT_EQ(open_clipboard()->save(), ClipboardContent{});
    EXPECT_FALSE(reader->read_text().has_value());
    // Restoring nothing leaves it empty.
    ASSERT_TRUE(writer->restore({}).has_value());
    EXPECT_EQ(reader->save(), ClipboardContent{});
}

TEST_F(X11ClipboardTest, ARequestorThatVanishesMidTransferHarmsNothing) {
    X11ClipboardOptions quick;
    quick.transfer_timeout = std::chrono::milliseconds(100);
    auto owner = open_clipboard(quick);
    ASSERT_TRUE(owner);
    ASSERT_TRUE(owner->restore(MIXED).has_value());

    // A raw client asks for the large image, then disappears without reading.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, "image/png", False),
                      XInternAtom(display, "DATA", False), window, CurrentTime);
    XEvent event;
    do XNextEvent(display, &event);
    while (event.type != SelectionNotify);
    XCloseDisplay(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the transfer's stall limit

    EXPECT_TRUE(owner->owns_clipboard());
    EXPECT_EQ(open_clipboard()->save(), MIXED);
}

// A bare Xlib requestor, to see the owner's answers on the wire.
struct RawRequestor {
    Display* display = XOpenDisplay(nullptr);
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    ~RawRequestor() { XCloseDisplay(display); }

    Atom atom(const char* name) { return XInternAtom(display, name, False); }
    Atom request(Atom target, Atom property) {
        XConvertSelection(display, atom("CLIPBOARD"), target, property, window, CurrentTime);
        XEvent event;
        do XNextEvent(display, &event);
        while (event.type != SelectionNotify);
        return event.xselection.property;
    }
    std::vector<unsigned long> read_longs(Atom property) {
        auto [type, format, count, raw] = read(property);
        std::vector<unsigned long> values(reinterpret_cast<unsigned long*>(raw),
                                          reinterpret_cast<unsigned long*>(raw) + (format == 32 ? count : 0));
        XFree(raw);
        return values;
    }
    std::string read_text(Atom property) {
        auto [type, format, count, raw] = read(property);
        std::string text(reinterpret_cast<char*>(raw), format == 8 ? count : 0);
        XFree(raw);
        return text;
    }
    std::tuple<Atom, int, unsigned long, unsigned char*> read(Atom property) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* raw = nullptr;
        XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                           &raw);
        return {type, format, count, raw};
    }
};

TEST_F(X11ClipboardTest, AnswersTargetsTimestampAndMultipleRequests) {
    auto owner = open_clipboard();
    ASSERT_TRUE(owner && owner->write_text("several").has_value());
    RawRequestor raw;
    ASSERT_NE(raw.display, nullptr);
    const Atom first = raw.atom("FIRST"), second = raw.atom("SECOND"), pairs = raw.atom("PAIRS");

    ASSERT_EQ(raw.request(raw.atom("TARGETS"), first), first);
    const auto targets = raw.read_longs(first);
    for (const char* name : {"TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING", "STRING", "text/plain;charset=utf-8"})
        EXPECT_NE(std::find(targets.begin(), targets.end(), raw.atom(name)), targets.end()) << name;

    ASSERT_EQ(raw.request(raw.atom("TIMESTAMP"), first), first);
    EXPECT_EQ(raw.read_longs(first).size(), 1u);

    // MULTIPLE: each pair is converted on its own; a format the owner lacks
    // gets None in place of its property.
    const long request[] = {long(raw.atom("UTF8_STRING")), long(second), long(raw.atom("image/png")), long(first)};
    XChangeProperty(raw.display, raw.window, pairs, raw.atom("ATOM_PAIR"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(request), 4);
    ASSERT_EQ(raw.request(raw.atom("MULTIPLE"), pairs), pairs);
    EXPECT_EQ(raw.read_longs(pairs),
              (std::vector<unsigned long>{raw.atom("UTF8_STRING"), second, raw.atom("image/png"), None}));
    EXPECT_EQ(raw.read_text(second), "several");

    // A request without a property (an obsolete client) and one for a
    // format that is not there.
    EXPECT_EQ(raw.request(raw.atom("UTF8_STRING"), None), raw.atom("UTF8_STRING"));
    EXPECT_EQ(raw.read_text(raw.atom("UTF8_STRING")), "several");
    EXPECT_EQ(raw.request(raw.atom("image/png"), first), static_cast<Atom>(None));
}

// Text the program holds only for a moment offers the clipboard managers'
// mark (Klipper and CopyQ leave such content out of their history); the
// user's own content never gets it, and keeps it where it had it.
TEST_F(X11ClipboardTest, TransientTextCarriesThePasswordManagerHintAndNothingElseDoes) {
    auto owner = open_clipboard();
    ASSERT_TRUE(owner);
    RawRequestor raw;
    ASSERT_NE(raw.display, nullptr);
    const Atom hint = raw.atom("x-kde-passwordManagerHint"), property = raw.atom("ANSWER");
    const auto offers_hint = [&] {
        EXPECT_EQ(raw.request(raw.atom("TARGETS"), property), property);
        const auto targets = raw.read_longs(property);
        return std::find(targets.begin(), targets.end(), hint) != targets.end();
    };

    for (const char* text : {"", "pasted back"}) {  // the capture's emptied clipboard, a paste-back's text
        SCOPED_TRACE(text);
        ASSERT_TRUE(owner->write_transient_text(text).has_value());
        EXPECT_TRUE(offers_hint());
        ASSERT_EQ(raw.request(hint, property), property);
        auto [type, format, count, data] = raw.read(property);
        EXPECT_EQ(type, hint);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), format == 8 ? count : 0), "secret");
        XFree(data);
        EXPECT_EQ(open_clipboard()->read_text(), text);
    }

    ASSERT_TRUE(owner->write_text("copied for the user").has_value());
    EXPECT_FALSE(offers_hint());
    ASSERT_TRUE(owner->write_transient_text("").has_value());
    ASSERT_TRUE(owner->restore(MIXED).has_value());
    EXPECT_FALSE(offers_hint());
    // A password manager's content comes back with its own mark.
    const ClipboardContent secret = {{"UTF8_STRING", "UTF8_STRING", 8, bytes("hunter2")},
                                     {"x-kde-passwordManagerHint", "x-kde-passwordManagerHint", 8, bytes("secret")}};
    ASSERT_TRUE(owner->restore(secret).has_value());
    EXPECT_EQ(open_clipboard()->save(), secret);
}

// The server drops one clipboard's connection (its client is killed): that
// clipboard's calls fail with the reason, and the process and the other
// clipboards go on.
TEST_F(X11ClipboardTest, AConnectionTheServerDropsFailsOnlyItsOwnCalls) {
    auto doomed = open_clipboard(), other = open_clipboard();
    ASSERT_TRUE(doomed && other);
    ASSERT_TRUE(doomed->write_text("gone soon").has_value());
    Display* killer = XOpenDisplay(nullptr);
    ASSERT_NE(killer, nullptr);
    const Window owner = XGetSelectionOwner(killer, XInternAtom(killer, "CLIPBOARD", False));
    ASSERT_NE(owner, static_cast<Window>(None));
    XKillClient(killer, owner);
    XSync(killer, False);
    XCloseDisplay(killer);

    const std::string lost = "The clipboard is unavailable: the connection to the X display was lost";
    EXPECT_EQ(doomed->read_text(), Result<std::string>(fail(lost)));
    EXPECT_EQ(doomed->write_text("again"), Result<void>(fail(lost)));
    EXPECT_FALSE(doomed->owns_clipboard());
    ASSERT_TRUE(other->write_text("still here").has_value());
    EXPECT_EQ(open_clipboard()->read_text(), "still here");
    doomed.reset();
    EXPECT_EQ(other->read_text(), "still here");
}

}  // namespace
}  // namespace penwick::platform::x11
