// The capture against a real GTK window and real clipboard owners, in the
// ordinary mishaps: a program that copies late, a slow format, two captures
// at once, a selection read straight from PRIMARY, a terminal, and many
// random clipboards. Counts come from the environment so the same tests can
// be run long (scripts/capture-soak.sh):
//   PENWICK_CAPTURE_TRIES         tries of each late-copy case (default 3)
//   PENWICK_CAPTURE_RANDOM_RUNS   captures of the random run (default 20)
//   PENWICK_CAPTURE_SEED          seed of the random run (default: the time)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <thread>

#include "capture/clipboard_capture.hpp"
#include "clipboard_owners.hpp"
#include "clipboard_printer.hpp"
#include "platform/accessibility.hpp"
#include "platform/focused_window.hpp"
#include "platform/linux/x11/clipboard.hpp"
#include "slow_owner.hpp"
#include "source_app_client.hpp"

namespace penwick::capture {
namespace {

using namespace std::chrono_literals;
using platform::ClipboardContent;
using platform::ClipboardFormat;
using platform::x11::X11Clipboard;
using testing_support::bytes;
using testing_support::clipboard_now;
using testing_support::other_owner;
using testing_support::SourceApp;

int env_count(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

const ClipboardContent USER_CONTENT = {
    {"UTF8_STRING", "UTF8_STRING", 8, bytes("the user's own copy")},
    {"text/html", "text/html", 8, bytes("<i>the user's own copy</i>")},
    {"application/x-custom-test", "application/x-custom-test", 8, {0, 1, 2, 3, 255}},
};

Window clipboard_owner() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return None;
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
    XCloseDisplay(display);
    return owner;
}

class CaptureRoad : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY")) return;
        // Following the focus before the field's window takes it.
        platform::follow_accessible_focus();
        app_ = SourceApp::start(CAPTURE_SOURCE_APP).release();
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-desktop.sh)";
        ASSERT_NE(app_, nullptr) << "cannot start " << CAPTURE_SOURCE_APP;
        ASSERT_TRUE(app_->copy_late(0ms));
    }

    static SourceApp* app_;
};
SourceApp* CaptureRoad::app_ = nullptr;

TEST_F(CaptureRoad, AProgramThatCopiesLateGivesTheRightTextAndTheClipboardBack) {
    const int tries = env_count("PENWICK_CAPTURE_TRIES", 3);
    for (auto delay : {150ms, 300ms}) {
        ASSERT_TRUE(app_->copy_late(delay));
        int right_text = 0, clipboard_back = 0;
        for (int i = 0; i < tries; ++i) {
            const std::string selected = "late words " + std::to_string(delay.count()) + " #" + std::to_string(i);
            auto owner = other_owner(USER_CONTENT);
            ASSERT_TRUE(app_->select(selected));
            if (copy_selected_text() == selected) ++right_text;
            const ClipboardContent after = clipboard_now();
            if (after == USER_CONTENT)
                ++clipboard_back;
            else
                ADD_FAILURE() << "try " << i << ": " << testing::PrintToString(after);
        }
        EXPECT_EQ(right_text, tries) << delay.count() << " ms late";
        EXPECT_EQ(clipboard_back, tries) << delay.count() << " ms late";
    }
}

TEST_F(CaptureRoad, ACopyLaterThanTheWaitDoesNotDestroyTheRestoredClipboard) {
    ASSERT_TRUE(app_->copy_late(1000ms));
    auto owner = other_owner(USER_CONTENT);
    ASSERT_TRUE(app_->select("far too late"));
    EXPECT_TRUE(copy_selected_text().has_value());  // the text itself may be missed
    std::this_thread::sleep_for(1300ms);            // the late copy has landed by now
    EXPECT_EQ(clipboard_now(), USER_CONTENT);
}

TEST_F(CaptureRoad, AnotherProgramsCopyRightAfterACaptureStays) {
    auto owner = other_owner(USER_CONTENT);
    ASSERT_TRUE(app_->deselect());
    EXPECT_EQ(copy_selected_text(), "");  // nothing copied: the restore is guarded
    const ClipboardContent next = {{"UTF8_STRING", "UTF8_STRING", 8, bytes("copied right after")}};
    auto later = other_owner(next);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(clipboard_now(), next);
}

TEST_F(CaptureRoad, TwoCapturesAtOnceGiveTheClipboardBackWhole) {
    for (int round = 0; round < 5; ++round) {
        auto owner = other_owner(USER_CONTENT);
        ASSERT_TRUE(app_->select("both at once"));
        auto first = std::async(std::launch::async, [] { return copy_selected_text(); });
        std::this_thread::sleep_for(50ms);
        auto second = std::async(std::launch::async, [] { return copy_selected_text(); });
        EXPECT_EQ(first.get(), "both at once");
        EXPECT_EQ(second.get(), "both at once");
        EXPECT_EQ(clipboard_now(), USER_CONTENT) << "round " << round;
    }
}

TEST_F(CaptureRoad, AnOwnerThatServesOneFormatLateLosesNoFormat) {
    const ClipboardContent content = {
        {"UTF8_STRING", "UTF8_STRING", 8, bytes("text")},
        {"application/x-slow", "application/x-slow", 8, bytes("rendered slowly")},
        {"text/html", "text/html", 8, bytes("<b>after the slow one</b>")},
        {"image/png", "image/png", 8, {0x89, 'P', 'N', 'G', 1, 2, 3}},
    };
    testing_support::SlowOwner owner(content, "application/x-slow", 1500ms);
    ASSERT_TRUE(owner.owning());
    auto reader = X11Clipboard::open();
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ((*reader)->save(), content);
}

// Whether the accessibility answer follows the focused field by now (the bus
// and its focus events take a moment at the start).
bool accessibility_follows_the_field() {
    for (int i = 0; i < 100; ++i) {
        auto window = platform::focused_window();
        if (window && platform::accessible_selection(*window, platform::ACCESSIBLE_ANSWER_BOUND)) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST_F(CaptureRoad, TheAccessibilityAnswerNeedsNoKeysAndNoClipboardAndSaysNothingSelected) {
    auto owner = other_owner(USER_CONTENT);
    const Window owner_before = clipboard_owner();
    ASSERT_TRUE(app_->select("straight from the field"));
    ASSERT_TRUE(accessibility_follows_the_field()) << "no accessibility answer (is the bus running?)";
    const int keys_before = app_->key_presses();

    const auto started = std::chrono::steady_clock::now();
    auto captured = capture_selected_text();
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_TRUE(captured.has_value()) << captured.error();
    EXPECT_EQ(captured->text, "straight from the field");
    EXPECT_EQ(captured->source, CaptureSource::Accessibility);
    EXPECT_TRUE(captured->editable);
    EXPECT_FALSE(captured->paste_target.empty());
    EXPECT_LT(took, 150ms);

    // The selection cleared: the answer says so at once, without a copy.
    ASSERT_TRUE(app_->deselect());
    auto cleared = capture_selected_text();
    ASSERT_TRUE(cleared.has_value()) << cleared.error();
    EXPECT_EQ(cleared->text, "");
    EXPECT_EQ(cleared->source, CaptureSource::Accessibility);

    EXPECT_EQ(app_->key_presses(), keys_before);
    EXPECT_EQ(clipboard_owner(), owner_before);
}

TEST_F(CaptureRoad, TheClipboardLentToAPasteComesBackOnceTheFocusedApplicationReadsIt) {
    auto owner = other_owner(USER_CONTENT);
    auto lender = X11Clipboard::open();
    ASSERT_TRUE(lender.has_value());
    auto earlier = (*lender)->save();
    ASSERT_TRUE(earlier.has_value());
    ASSERT_TRUE(app_->deselect());  // the field's window has the focus: the paste goes there

    ASSERT_TRUE((*lender)->offer_for_paste("the replacement", *earlier, 5s).has_value());
    // Another program reading it (a clipboard manager) does not end the loan.
    const ClipboardContent lent = clipboard_now();
    ASSERT_FALSE(lent.empty());
    EXPECT_EQ(lent.front().data, bytes("the replacement"));
    EXPECT_EQ(app_->paste(), "the replacement");
    bool back = false;
    for (int i = 0; i < 100 && !back; ++i) {
        back = clipboard_now() == USER_CONTENT;
        if (!back) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(back) << testing::PrintToString(clipboard_now());

    // Not pasted at all: the content comes back after the bound.
    ASSERT_TRUE((*lender)->offer_for_paste("never pasted", USER_CONTENT, 300ms).has_value());
    back = false;
    for (int i = 0; i < 150 && !back; ++i) {
        back = clipboard_now() == USER_CONTENT;
        if (!back) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(back) << testing::PrintToString(clipboard_now());
}

// xterm running a command: Ctrl+C would end it.
class Xterm {
public:
    explicit Xterm(const char* script) {
        const char* argv[] = {"xterm", "-geometry", "60x5+0+0", "-e", "sh", "-c", script, nullptr};
        if (posix_spawnp(&pid_, "xterm", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    }
    ~Xterm() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    bool started() const { return pid_ > 0; }
    bool running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Focuses it, optionally selecting its first line with a triple click.
    bool focus(bool select_first_line) {
        const std::string pid = std::to_string(pid_);
        std::string command = "w=$(xdotool search --sync --onlyvisible --pid " + pid +
                              " | head -n1) && xdotool windowactivate --sync $w && xdotool windowfocus --sync $w";
        if (select_first_line) command += " && xdotool mousemove --window $w 30 8 click --repeat 3 --delay 80 1";
        return std::system(("timeout 10 sh -c '" + command + "'").c_str()) == 0;
    }

private:
    pid_t pid_ = 0;
};

TEST_F(CaptureRoad, ATerminalNeverGetsTheInterrupt) {
    if (std::system("command -v xterm >/dev/null") != 0) GTEST_SKIP() << "xterm is not installed";
    {
        SCOPED_TRACE("nothing selected: the command still runs");
        Xterm xterm("sleep 60");
        ASSERT_TRUE(xterm.started());
        ASSERT_TRUE(xterm.focus(false));
        auto other = other_owner(USER_CONTENT);
        auto captured = capture_selected_text();
        ASSERT_TRUE(captured.has_value()) << captured.error();
        EXPECT_EQ(captured->text, "");
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(xterm.running());
        EXPECT_EQ(clipboard_now(), USER_CONTENT);
    }
    {
        SCOPED_TRACE("a line selected: the capture answers it");
        Xterm xterm("echo picked from the terminal; sleep 60");
        ASSERT_TRUE(xterm.started());
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(xterm.focus(true));
        std::this_thread::sleep_for(200ms);
        auto captured = capture_selected_text();
        ASSERT_TRUE(captured.has_value()) << captured.error();
        EXPECT_TRUE(captured->text.starts_with("picked from the terminal")) << captured->text;
        EXPECT_TRUE(xterm.running());
    }
}

// Random multi-format clipboards, each captured over once: no format may be lost.
ClipboardContent random_content(std::mt19937& random) {
    auto payload = [&](std::size_t size) {
        std::vector<std::uint8_t> data(size);
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        return data;
    };
    std::uniform_int_distribution<int> pick(0, 99);
    auto size = [&] {
        const int p = pick(random);
        if (p < 15) return std::size_t(0);
        if (p < 30) return std::size_t(256 * 1024 + random() % (200 * 1024));  // INCR-sized
        return std::size_t(1 + random() % 2000);
    };
    ClipboardContent content;
    if (pick(random) < 10) return content;  // an empty clipboard
    const std::string text = "text " + std::to_string(random());
    if (pick(random) < 70) {
        content.push_back({"UTF8_STRING", "UTF8_STRING", 8, bytes(text)});
        content.push_back({"text/plain;charset=utf-8", "text/plain;charset=utf-8", 8, bytes(text)});
    }
    if (pick(random) < 50) content.push_back({"text/html", "text/html", 8, bytes("<p>" + text + "</p>")});
    if (pick(random) < 40) content.push_back({"image/png", "image/png", 8, payload(size())});
    if (pick(random) < 30) content.push_back({"text/uri-list", "text/uri-list", 8, bytes("file:///tmp/a b.txt\r\n")});
    if (pick(random) < 30)
        content.push_back(
            {"application/x-custom-" + std::to_string(random() % 5), "application/octet-stream", 8, payload(size())});
    if (pick(random) < 10) content.push_back({"application/x-counts", "INTEGER", 32, payload(4 * (1 + random() % 8))});
    return content;
}

TEST_F(CaptureRoad, RandomisedCapturesLoseNoFormat) {
    const int runs = env_count("PENWICK_CAPTURE_RANDOM_RUNS", 20);
    const unsigned seed = static_cast<unsigned>(env_count(
        "PENWICK_CAPTURE_SEED", static_cast<int>(std::chrono::system_clock::now().time_since_epoch().count())));
    std::mt19937 random(seed);
    int lost = 0, wrong_text = 0;
    for (int run = 0; run < runs; ++run) {
        const ClipboardContent before = random_content(random);
        auto owner = other_owner(before);
        const std::string selected = "random pick " + std::to_string(run);
        ASSERT_TRUE(app_->select(selected));
        if (copy_selected_text() != selected) ++wrong_text;
        if (clipboard_now() != before) {
            ++lost;
            ADD_FAILURE() << "run " << run << " (seed " << seed << "): the clipboard changed";
        }
    }
    std::printf("random captures: %d runs, seed %u, %d clipboards changed, %d texts wrong\n", runs, seed, lost,
                wrong_text);
    EXPECT_EQ(wrong_text, 0);
}

}  // namespace
}  // namespace penwick::capture

namespace penwick::capture {
namespace {

// The desktop's clipboard manager (xfsettingsd's clipboard plugin) runs on an
// X server of its own: the daemon also applies keyboard repeat, font and
// pointer settings, which must not leak into the display the other tests share.
class ClipboardManager : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY")) return;
        if (std::system("command -v Xvfb >/dev/null && command -v xfsettingsd >/dev/null") != 0) return;
        int ready[2];
        if (::pipe(ready) != 0) return;
        const std::string fd = std::to_string(ready[1]);
        const char* server_argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen", "0",
                                     "320x240x24", "-nolisten",  "tcp",      nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, const_cast<char**>(server_argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        if (spawned != 0) {
            server_ = 0;
            ::close(ready[0]);
            return;
        }
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd wait_ready{ready[0], POLLIN, 0};
        char c = 0;
        while (::poll(&wait_ready, 1, 10000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(ready[0]);
        if (number.empty()) return;
        display_name_ = ":" + number;

        std::vector<std::string> env_strings = {"DISPLAY=" + display_name_};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0) env_strings.emplace_back(*e);
        std::vector<char*> env;
        for (auto& entry : env_strings) env.push_back(entry.data());
        env.push_back(nullptr);
        const char* manager_argv[] = {"xfsettingsd", "--disable-wm-check", nullptr};
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&manager_, "xfsettingsd", &actions, nullptr, const_cast<char**>(manager_argv), env.data()) !=
            0)
            manager_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        if (manager_ == 0) return;
        watch_ = XOpenDisplay(display_name_.c_str());
        if (!watch_) return;
        const Atom manager_selection = XInternAtom(watch_, "CLIPBOARD_MANAGER", False);
        for (int i = 0; i < 200 && XGetSelectionOwner(watch_, manager_selection) == None; ++i)
            std::this_thread::sleep_for(50ms);
        manager_up_ = XGetSelectionOwner(watch_, manager_selection) != None;
    }
    static void TearDownTestSuite() {
        if (watch_) XCloseDisplay(watch_);
        watch_ = nullptr;
        for (pid_t* pid : {&manager_, &server_}) {
            if (*pid == 0) continue;
            ::kill(*pid, SIGTERM);
            ::waitpid(*pid, nullptr, 0);
            *pid = 0;
        }
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-desktop.sh)";
        if (std::system("command -v Xvfb >/dev/null && command -v xfsettingsd >/dev/null") != 0)
            GTEST_SKIP() << "Xvfb or xfsettingsd (xfce4-settings) is not installed";
        ASSERT_FALSE(display_name_.empty()) << "the manager's own X server did not start";
        ASSERT_TRUE(manager_up_) << "xfsettingsd did not take CLIPBOARD_MANAGER on " << display_name_;
    }

    static Window clipboard_owner_now() { return XGetSelectionOwner(watch_, XInternAtom(watch_, "CLIPBOARD", False)); }

    static std::string display_name_;
    static pid_t server_, manager_;
    static Display* watch_;
    static bool manager_up_;
};
std::string ClipboardManager::display_name_;
pid_t ClipboardManager::server_ = 0;
pid_t ClipboardManager::manager_ = 0;
Display* ClipboardManager::watch_ = nullptr;
bool ClipboardManager::manager_up_ = false;

TEST_F(ClipboardManager, WhatIsHandedOnOutlivesItsOwnerAndOnlyThen) {
    std::vector<std::uint8_t> image(300 * 1024);  // over one chunk: sent to the manager in INCR pieces
    std::mt19937 random(14);
    for (auto& b : image) b = static_cast<std::uint8_t>(random());
    const ClipboardContent content = {
        {"UTF8_STRING", "UTF8_STRING", 8, bytes("kept after exit")},
        {"text/html", "text/html", 8, bytes("<b>kept after exit</b>")},
        {"application/x-custom-test", "application/x-custom-test", 8, {0, 1, 2, 3, 255}},
        {"image/png", "image/png", 8, image},
    };
    // Without the hand-off first: the manager keeps nothing on its own, so
    // what it serves after a hand-off can only have come from the hand-off.
    for (const bool hand_off : {false, true}) {
        SCOPED_TRACE(hand_off ? "handed on" : "not handed on");
        Window leaving_window = None;
        {
            auto leaving = X11Clipboard::open({.display = display_name_.c_str()});
            ASSERT_TRUE(leaving.has_value()) << leaving.error();
            ASSERT_TRUE((*leaving)->restore(content).has_value());
            leaving_window = clipboard_owner_now();
            if (hand_off) {
                // Success means the manager answered SAVE_TARGETS, with a property, within the bound.
                auto handed = (*leaving)->hand_to_manager(2000ms);
                ASSERT_TRUE(handed.has_value()) << handed.error();
            }
        }  // the owner's connection is closed: it has exited as far as the X server knows
        for (int i = 0; i < 100 && clipboard_owner_now() == leaving_window; ++i) std::this_thread::sleep_for(20ms);
        ASSERT_NE(clipboard_owner_now(), leaving_window);

        auto reader = X11Clipboard::open({.display = display_name_.c_str()});
        ASSERT_TRUE(reader.has_value()) << reader.error();
        auto after = (*reader)->save();
        ASSERT_TRUE(after.has_value()) << after.error();
        // The manager lists the formats in an order of its own.
        auto by_target = [](ClipboardContent c) {
            std::sort(c.begin(), c.end(), [](const auto& a, const auto& b) { return a.target < b.target; });
            return c;
        };
        EXPECT_EQ(by_target(*after), by_target(hand_off ? content : ClipboardContent{}));
    }
}

// Text the program held for a moment (a capture or a paste-back cut short
// by the exit) is not the user's: the manager is not asked to keep it.
TEST_F(ClipboardManager, TransientTextIsNotHandedOn) {
    Window leaving_window = None;
    {
        auto leaving = X11Clipboard::open({.display = display_name_.c_str()});
        ASSERT_TRUE(leaving.has_value()) << leaving.error();
        ASSERT_TRUE((*leaving)->write_transient_text("only for a moment").has_value());
        leaving_window = clipboard_owner_now();
        ASSERT_TRUE((*leaving)->hand_to_manager(2000ms).has_value());
    }
    for (int i = 0; i < 100 && clipboard_owner_now() == leaving_window; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_NE(clipboard_owner_now(), leaving_window);
    auto reader = X11Clipboard::open({.display = display_name_.c_str()});
    ASSERT_TRUE(reader.has_value()) << reader.error();
    EXPECT_EQ((*reader)->save(), ClipboardContent{});
}

TEST_F(CaptureRoad, AManagerThatNeverAnswersCostsOnlyTheBoundAndNothingOfTheClipboard) {
    // A stand-in for a manager that takes CLIPBOARD_MANAGER but never answers
    // SAVE_TARGETS (xfce4-clipman does so).
    Display* silent = XOpenDisplay(nullptr);
    ASSERT_NE(silent, nullptr);
    const Atom manager_selection = XInternAtom(silent, "CLIPBOARD_MANAGER", False);
    ASSERT_EQ(XGetSelectionOwner(silent, manager_selection), static_cast<Window>(None))
        << "a clipboard manager runs already";
    const Window silent_window = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(silent, manager_selection, silent_window, CurrentTime);
    XSync(silent, False);

    auto owner = other_owner(USER_CONTENT);
    ASSERT_NE(owner, nullptr);
    const auto start = std::chrono::steady_clock::now();
    auto handed = owner->hand_to_manager(300ms);
    const auto waited = std::chrono::steady_clock::now() - start;
    XCloseDisplay(silent);
    ASSERT_FALSE(handed.has_value());
    EXPECT_NE(handed.error().find("did not answer"), std::string::npos) << handed.error();
    EXPECT_LT(waited, 2s);  // the bound holds (generous: a loaded machine)
    EXPECT_TRUE(owner->owns_clipboard());
    EXPECT_EQ(clipboard_now(), USER_CONTENT);
}

}  // namespace
}  // namespace penwick::capture
