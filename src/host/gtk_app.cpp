#include "host/run_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/fatal.hpp"
#include "host/bridge.hpp"
#include "host/gtk_app.hpp"
#include "host/web_engine.hpp"
#include "platform/gdk_window_system.hpp"

namespace penwick::host {

GtkApp::GtkApp(HostConfig config)
    : config_(std::move(config)), queue_(std::make_shared<LoopQueue>()), loop_thread_(std::this_thread::get_id()) {
    queue_->set_runner([this](std::function<void()>& task) { guarded(task); });
}

std::shared_ptr<Window> GtkApp::get_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end() || it->second->destroyed()) return nullptr;
    return it->second;
}

Result<std::shared_ptr<Window>> GtkApp::create_window(const WindowConfig& config) {
    auto build = [this, config]() -> Result<std::shared_ptr<Window>> {
        auto window = build_window(config);
        if (!window) return fail(window.error());
        return std::shared_ptr<Window>(*window);
    };
    return on_loop<std::shared_ptr<Window>>(build);
}

Result<void> GtkApp::emit_all(std::string_view event, const OrderedJson& payload) {
    auto deliver = [this, script = event_script(event, payload)]() {
        for (auto& window : windows_snapshot()) window->run_script(script);
    };
    if (on_loop_thread()) {
        deliver();
        return {};
    }
    if (!queue_->push(std::move(deliver))) return fail(LOOP_STOPPED);
    return {};
}

Result<std::vector<std::shared_ptr<MenuItemHandle>>> GtkApp::create_tray(TrayConfig config) {
    auto build = [this, config = std::move(config)]() mutable -> Result<std::vector<std::shared_ptr<MenuItemHandle>>> {
        TrayLoop loop;
        std::weak_ptr<GtkApp> weak = shared_from_this();
        loop.on_loop_thread = [weak] {
            auto host = weak.lock();
            return host && host->on_loop_thread();
        };
        loop.post = [weak](std::function<void()> work) {
            auto host = weak.lock();
            return host && host->queue_->push(std::move(work));
        };
        loop.guarded = [weak](const std::function<void()>& work) {
            if (auto host = weak.lock()) host->guarded(work);
        };
        auto tray = create_gtk_tray(std::move(config), std::move(loop));
        if (!tray) return fail(tray.error());
        tray_ = std::move(*tray);  // a new tray replaces the old one
        return tray_->items();
    };
    return on_loop<std::vector<std::shared_ptr<MenuItemHandle>>>(std::move(build));
}

void GtkApp::exit(int code) {
    int unset = -1;
    exit_code_.compare_exchange_strong(unset, code);
    auto quit = [this] {
        if (!quitting_) {
            quitting_ = true;
            gtk_main_quit();
        }
    };
    if (on_loop_thread() && running_)
        quit();
    else
        queue_->push(quit);
}

namespace {
// How long the context's windows wait for the tray icon to be on screen.
constexpr unsigned TRAY_WAIT_MS = 500;
}  // namespace

void GtkApp::start() {
    const auto& icon = config_.context.default_icon;
    if (icon.width > 0 && icon.rgba.size() == std::size_t(icon.width) * icon.height * 4) {
        GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                     static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
    }
}

// The web engine starts with the first window: loading its libraries and
// creating its context take a few hundred milliseconds, which the tray icon
// does not wait for. Everything that makes a web view comes through here.
Result<WebKitWebContext*> GtkApp::web_context() {
    if (web_context_) return web_context_;
    if (auto loaded = load_web_engine(); !loaded) return fail(loaded.error());
    web_context_ = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(web_context_, PAGE_SCHEME, &GtkApp::on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, PAGE_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, PAGE_SCHEME);
    return web_context_;
}

void GtkApp::build_context_windows() {
    for (const auto& window : config_.context.windows) {
        auto built = build_window(window);
        if (!built) fatal("Failed to create the window '" + window.label + "': " + built.error());
        (*built)->keep_on_close();
    }
}

int GtkApp::run() {
    queue_->push([this] {
        if (config_.early_setup)
            if (auto ready = config_.early_setup(*this); !ready) fatal(ready.error());
        auto build = [this] {
            guarded([this] {
                if (quitting_ || shutting_down_) return;
                build_context_windows();
                if (config_.setup)
                    if (auto ready = config_.setup(*this); !ready) fatal(ready.error());
            });
        };
        if (tray_)
            tray_->when_shown(TRAY_WAIT_MS, build);
        else
            build();
    });
    running_ = true;
    if (!quitting_ && !fatal_) gtk_main();
    running_ = false;
    shutdown();
    if (fatal_) std::rethrow_exception(fatal_);
    int code = exit_code_.load();
    return code < 0 ? 0 : code;
}

void GtkApp::dispatch_window_event(const std::string& label, WindowEventKind kind) {
    if (shutting_down_ || !config_.on_window_event) return;
    guarded([&] { config_.on_window_event(*this, WindowEvent{label, kind}); });
}

std::vector<std::string> GtkApp::window_labels() {
    std::vector<std::string> labels;
    for (auto& window : windows_snapshot()) labels.push_back(window->label());
    return labels;
}

Result<std::shared_ptr<GtkAppWindow>> GtkApp::build_window(const WindowConfig& config) {
    if (config.label.empty()) return fail("a window needs a label");
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(config.label);
        if (it != windows_.end() && !it->second->destroyed())
            return fail("a window with the label '" + config.label + "' already exists");
    }
    auto context = web_context();
    if (!context) return fail(context.error());
    auto window = std::make_shared<GtkAppWindow>(shared_from_this(), config);
    window->build(*context, config_.stored_appearance ? config_.stored_appearance() : std::string());
    std::lock_guard lock(mutex_);
    windows_[config.label] = window;
    return window;
}

std::vector<std::shared_ptr<GtkAppWindow>> GtkApp::windows_snapshot() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<GtkAppWindow>> out;
    for (auto& [label, window] : windows_)
        if (!window->destroyed()) out.push_back(window);
    return out;
}

void GtkApp::shutdown() {
    shutting_down_ = true;
    queue_->stop();
    // Let what the last callback started finish first (a menu closing).
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    for (auto& window : windows_snapshot()) window->destroy_widget();
    {
        std::lock_guard lock(mutex_);
        windows_.clear();
    }
    tray_.reset();
    if (web_context_) {
        g_object_unref(web_context_);
        web_context_ = nullptr;
    }
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

namespace {
// The pages' scripts are user-interface code that runs in short bursts, at
// each showing of a window. JavaScriptCore's optimising compilers (DFG, and
// FTL above it) compile that code again and again as it warms over the
// showings, and keep what they compiled and its compile data: about 6 MB of
// the web process after 20 showings of the panel, for no measurable gain in
// its showing or streaming times. Its interpreter and baseline compiler stay.
// The engine's processes take this process's environment when they start;
// a value already set from outside is kept.
void run_scripts_without_optimising_compilers() { g_setenv("JSC_useDFGJIT", "false", FALSE); }
}  // namespace

int run_host(HostConfig config) {
    // Before GTK starts a thread of its own (setting the environment is not
    // safe while another thread reads it).
    run_scripts_without_optimising_compilers();
    // GDK works on the display server the platform's backend serves.
    if (const char* backend = platform::gdk_backend_for_session()) gdk_set_allowed_backends(backend);
    if (!gtk_init_check(nullptr, nullptr)) fatal("Failed to open the display (is WAYLAND_DISPLAY or DISPLAY set?)");
    auto host = std::make_shared<GtkApp>(std::move(config));
    // Threads may still hold the App handle when the loop has ended; the host
    // outlives them all, answering "the event loop has stopped" from then on.
    static std::mutex finished_mutex;
    {
        std::lock_guard lock(finished_mutex);
        new std::shared_ptr<GtkApp>(host);  // intentionally never freed
    }
    host->start();
    return host->run();
}

}  // namespace penwick::host
