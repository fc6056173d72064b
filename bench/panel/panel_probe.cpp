// Times one showing of a window from outside, as a user would see it:
//   panel_probe WINDOW_ID [KEY...]
// presses the keys (XTest; "ctrl+shift+e", "Return", "Escape"...), then
// polls the window's map state every 2 ms and, once it is viewable, the
// screen under it every 5 ms until it shows a painted card: the body in one
// background colour and text in the action bar (rows 206-230). Prints
// "mapped_ms painted_ms first_frame_ms" counted from the key press, where the
// first frame is the first look at which anything of the card was drawn
// (the card's body differs from the screen before the map; the card fades in
// over its entry animation, so "painted" comes later); exits 1 (printing what
// it saw) when the window is not mapped within 10 s or not painted within
// 5 s of its map. With "--hidden" instead of keys it only waits for the
// window to be unmapped. PANEL_PROBE_TRACE=1 prints every look at the screen
// to standard error (ms since the press, body mean and spread, action bar
// spread), to see what a slow showing showed meanwhile.
//   panel_probe --launch CLASS_PREFIX CMD [ARGS...]
// starts CMD and prints its PID and the milliseconds from just before the
// start to the map of its first window whose class name begins with
// CLASS_PREFIX (the program keeps running).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void press(Display* display, const std::string& chord) {
    std::vector<KeyCode> codes;
    std::stringstream parts(chord);
    for (std::string part; std::getline(parts, part, '+');) {
        if (part == "ctrl")
            part = "Control_L";
        else if (part == "shift")
            part = "Shift_L";
        else if (part == "alt")
            part = "Alt_L";
        KeySym sym = XStringToKeysym(part.c_str());
        if (sym == NoSymbol) {
            std::fprintf(stderr, "unknown key %s\n", part.c_str());
            std::exit(2);
        }
        codes.push_back(XKeysymToKeycode(display, sym));
    }
    for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XFlush(display);
}

int map_state(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return -1;
    return attributes.map_state;
}

struct Stats {
    double mean = 0, deviation = 0;
};

Stats grey_stats(XImage* image, int x0, int y0, int width, int height) {
    double sum = 0, squares = 0;
    const double count = double(width) * height;
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            const auto channels = ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
            double grey = static_cast<double>(channels) / (3 * 255.0);
            sum += grey;
            squares += grey * grey;
        }
    Stats stats;
    stats.mean = sum / count;
    stats.deviation = std::sqrt(std::max(0.0, squares / count - stats.mean * stats.mean));
    return stats;
}

// The screen under the window: the card's body and its action bar.
bool look(Display* display, Window window, Stats& body, Stats& bar) {
    Window root = DefaultRootWindow(display), child;
    int x = 0, y = 0;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return false;
    XImage* image = XGetImage(display, root, x, y, 600, 300, AllPlanes, ZPixmap);
    if (!image) return false;
    body = grey_stats(image, 50, 80, 500, 100);
    bar = grey_stats(image, 20, 206, 560, 24);
    XDestroyImage(image);
    return true;
}

// The card's body (light or dark, evenly) and text in the action bar.
bool painted(const Stats& body, const Stats& bar) {
    return (body.mean > 0.9 || body.mean < 0.15) && body.deviation < 0.05 && bar.deviation > 0.05;
}

// Anything of the card drawn: the body no longer shows what was there before the map.
bool first_frame(const Stats& body, const Stats& desktop) { return std::abs(body.mean - desktop.mean) > 0.02; }

bool mapped_with_class(Display* display, Window window, const std::string& prefix) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        XClassHint hint{};
        if (XGetClassHint(display, children[i], &hint)) {
            found = hint.res_name && std::string(hint.res_name).starts_with(prefix) &&
                    map_state(display, children[i]) == IsViewable;
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        if (!found) found = mapped_with_class(display, children[i], prefix);
    }
    if (children) XFree(children);
    return found;
}

// Windows come and go while the tree is walked: their errors mean "not this one".
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

int launch(Display* display, const std::string& prefix, char** command) {
    XSetErrorHandler(ignore_x_error);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    while (!mapped_with_class(display, DefaultRootWindow(display), prefix)) {
        if (ms_since(start) > 30000) {
            std::printf("%d none after 30 s\n", pid);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("%d %ld\n", pid, ms_since(start));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WINDOW_ID [KEY... | --hidden]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    if (std::string(argv[1]) == "--launch" && argc > 3) return launch(display, argv[2], argv + 3);
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const bool wait_hidden = argc > 2 && std::string(argv[2]) == "--hidden";
    Stats desktop, desktop_bar;
    if (!wait_hidden) look(display, window, desktop, desktop_bar);
    const auto start = Clock::now();
    if (!wait_hidden)
        for (int i = 2; i < argc; ++i) press(display, argv[i]);

    const int wanted = wait_hidden ? IsUnmapped : IsViewable;
    while (map_state(display, window) != wanted) {
        if (ms_since(start) > 10000) {
            std::printf("not %s after 10 s\n", wait_hidden ? "unmapped" : "mapped");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const long mapped = ms_since(start);
    if (wait_hidden) {
        std::printf("%ld\n", mapped);
        return 0;
    }
    Stats body, bar;
    long first = -1;
    const bool trace = std::getenv("PANEL_PROBE_TRACE") != nullptr;
    while (!(look(display, window, body, bar) && painted(body, bar))) {
        if (first < 0 && first_frame(body, desktop)) first = ms_since(start);
        if (trace)
            std::fprintf(stderr, "%ld body %.2f +- %.2f bar +- %.2f\n", ms_since(start), body.mean, body.deviation,
                         bar.deviation);
        if (ms_since(start) - mapped > 5000) {
            std::printf("%ld unpainted (body %.2f +- %.2f, action bar +- %.2f)\n", mapped, body.mean, body.deviation,
                        bar.deviation);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const long done = ms_since(start);
    std::printf("%ld %ld %ld\n", mapped, done, first < 0 ? done : first);
    return 0;
}
