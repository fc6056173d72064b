#pragma once
// GtkApp, the App on GTK that run_host (run_host.hpp) hands to the hooks: the
// event loop's thread and queue, the windows by label (gtk_app_window.hpp),
// the tray, the web context with the asset scheme (gtk_app_asset_scheme.cpp),
// and the page calls (gtk_app_call_dispatch.cpp). Private to the GTK host.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/bridge.hpp"
#include "host/gtk_app_window.hpp"
#include "host/gtk_tray.hpp"
#include "host/loop_queue.hpp"
#include "host/run_host.hpp"

namespace penwick::host {

inline constexpr const char* PAGE_SCHEME = "penwick";
inline constexpr const char* PAGE_BASE = "penwick://localhost/";
inline constexpr const char* LOOP_STOPPED = "the event loop has stopped";

inline void log_warning(const std::string& text) { std::fprintf(stderr, "[host] %s\n", text.c_str()); }

class GtkApp final : public App, public std::enable_shared_from_this<GtkApp> {
public:
    explicit GtkApp(HostConfig config);

    // --- App -----------------------------------------------------------------
    std::shared_ptr<Window> get_window(std::string_view label) override;
    Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) override;
    Result<void> emit_all(std::string_view event, const OrderedJson& payload) override;
    Result<std::vector<std::shared_ptr<MenuItemHandle>>> create_tray(TrayConfig config) override;
    void post(std::function<void()> work) override { queue_->push(std::move(work)); }
    bool on_loop_thread() const override { return std::this_thread::get_id() == loop_thread_; }
    void exit(int code) override;

    // --- the host ------------------------------------------------------------
    LoopQueue& queue() { return *queue_; }

    template <class T, class F>
    Result<T> on_loop(F work) {
        if (on_loop_thread()) return work();
        auto promise = std::make_shared<std::promise<Result<T>>>();
        auto future = promise->get_future();
        if (!queue_->push([promise, work = std::move(work)]() mutable { promise->set_value(work()); }))
            return fail(LOOP_STOPPED);
        try {
            return future.get();
        } catch (const std::future_error&) {
            return fail(LOOP_STOPPED);
        }
    }

    // Runs loop-thread work; what escapes it is fatal for the main thread:
    // the loop stops and run_host hands the error on.
    template <class F>
    void guarded(F&& work) {
        try {
            work();
        } catch (...) {
            if (!fatal_) fatal_ = std::current_exception();
            if (running_ && !quitting_) {
                quitting_ = true;
                gtk_main_quit();
            }
        }
    }

    void start();
    int run();

    void dispatch_window_event(const std::string& label, WindowEventKind kind);

    void dispatch_call(const std::shared_ptr<GtkAppWindow>& window, const char* page_uri, PageCall call);

    void forget(const std::string& label) {
        std::lock_guard lock(mutex_);
        windows_.erase(label);
    }

    std::vector<std::string> window_labels();

private:
    Result<std::shared_ptr<GtkAppWindow>> build_window(const WindowConfig& config);
    Result<WebKitWebContext*> web_context();
    void build_context_windows();
    std::vector<std::shared_ptr<GtkAppWindow>> windows_snapshot();
    void shutdown();

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);

    HostConfig config_;
    std::shared_ptr<LoopQueue> queue_;
    std::thread::id loop_thread_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<GtkAppWindow>, std::less<>> windows_;
    WebKitWebContext* web_context_ = nullptr;
    std::unique_ptr<GtkTray> tray_;
    std::atomic<int> exit_code_{-1};
    std::atomic<std::uint64_t> next_listener_id_{0};
    std::exception_ptr fatal_;
    bool running_ = false;
    bool quitting_ = false;
    bool shutting_down_ = false;

    friend class GtkAppWindow;
};

}  // namespace penwick::host
