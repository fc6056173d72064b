#include "host/gtk_tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "host/tray_indicator.hpp"

#include <glib/gstdio.h>
#include <unistd.h>
#include <atomic>
#include <string>
#include <vector>

namespace penwick::host {
namespace {

// One menu item as the loop owns it; `widget` is null once the tray is gone.
struct ItemState {
    std::string id;
    GtkWidget* widget = nullptr;
};

class GtkMenuItemHandle final : public MenuItemHandle {
public:
    GtkMenuItemHandle(std::shared_ptr<ItemState> state, TrayLoop loop)
        : id_(state->id), state_(std::move(state)), loop_(std::move(loop)) {}
    const std::string& id() const override { return id_; }

    Result<void> set_text(std::string_view text) override {
        auto apply = [state = state_, text = std::string(text)] {
            if (state->widget) gtk_menu_item_set_label(GTK_MENU_ITEM(state->widget), text.c_str());
        };
        if (loop_.on_loop_thread()) {
            if (!state_->widget) return fail("the tray icon is gone");
            apply();
            return {};
        }
        if (!loop_.post(std::move(apply))) return fail("the event loop has stopped");
        return {};
    }

private:
    std::string id_;
    std::shared_ptr<ItemState> state_;
    TrayLoop loop_;
};

class AppIndicatorTray final : public GtkTray {
public:
    ~AppIndicatorTray() override {
        for (auto& item : states_) item->widget = nullptr;
        if (indicator_) {
            app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
            g_object_unref(indicator_);
        }
        if (menu_) gtk_widget_destroy(menu_);
        for (const auto& file : icon_files_) g_remove(file.c_str());
        if (!icon_dir_.empty()) g_rmdir(icon_dir_.c_str());
    }

    std::vector<std::shared_ptr<MenuItemHandle>> items() const override { return handles_; }

    void when_shown(unsigned limit_ms, std::function<void()> ready) override {
        when_tray_icon_shown(indicator_, limit_ms, std::move(ready));
    }

    Result<void> build(TrayConfig config, TrayLoop loop) {
        config_ = std::move(config);
        loop_ = std::move(loop);

        // The indicator takes its image by name from a private temporary
        // directory. An SVG is drawn sharp at every size and scale; as a
        // template it is a symbolic icon, drawn in the tray's foreground
        // colour. Otherwise the PNG is scaled to the tray's size. A symbolic
        // PNG beside the template's SVG is what GTK draws here (it prefers
        // it to the SVG); a desktop's own tray host may still take the SVG.
        GError* error = nullptr;
        gchar* dir = g_dir_make_tmp("penwick-tray-XXXXXX", &error);
        if (!dir) return fail_with("Failed to create the tray icon's directory", error);
        icon_dir_ = dir;
        g_free(dir);
        const bool scalable = !config_.svg.empty();
        const bool symbolic = scalable && config_.icon_as_template;
        const std::string icon_name = symbolic ? "penwick-tray-symbolic" : "penwick-tray";
        auto written = scalable ? write_icon_file(icon_name + ".svg", config_.svg.data(), config_.svg.size())
                                : write_icon_file(icon_name + ".png", config_.png.data(), config_.png.size());
        if (written && symbolic && !config_.symbolic_png.empty())
            written = write_icon_file(icon_name + ".symbolic.png", config_.symbolic_png.data(),
                                      config_.symbolic_png.size());
        if (!written) return written;

        static std::atomic<int> serial{0};
        std::string id = "penwick-tray-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        indicator_ = new_tray_indicator(id.c_str(), icon_name.c_str(), icon_dir_.c_str());
        if (!indicator_) return fail("Failed to create the tray icon");
        app_indicator_set_title(indicator_, config_.tooltip.c_str());

        menu_ = gtk_menu_new();
        g_object_ref_sink(menu_);
        for (const auto& entry : config_.menu) {
            if (entry.separator) {
                gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());
                continue;
            }
            auto state = std::make_shared<ItemState>();
            state->id = entry.id;
            state->widget = gtk_menu_item_new_with_label(entry.label.c_str());
            gtk_widget_set_sensitive(state->widget, entry.enabled);
            g_object_set_data(G_OBJECT(state->widget), "penwick-tray", this);
            g_object_set_data_full(G_OBJECT(state->widget), "penwick-item-id", g_strdup(entry.id.c_str()), g_free);
            g_signal_connect(state->widget, "activate", G_CALLBACK(&AppIndicatorTray::on_activate), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_), state->widget);
            handles_.push_back(std::make_shared<GtkMenuItemHandle>(state, loop_));
            states_.push_back(std::move(state));
        }
        gtk_widget_show_all(menu_);
        // The indicator shows this menu on a left click as on a right click.
        app_indicator_set_menu(indicator_, GTK_MENU(menu_));
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
        show_tray_fallback_now(indicator_);
        return {};
    }

private:
    Result<void> write_icon_file(const std::string& name, const void* bytes, std::size_t size) {
        std::string path = icon_dir_ + "/" + name;
        GError* error = nullptr;
        if (!g_file_set_contents(path.c_str(), static_cast<const gchar*>(bytes), static_cast<gssize>(size), &error))
            return fail_with("Failed to write the tray icon", error);
        icon_files_.push_back(std::move(path));
        return {};
    }

    static Result<void> fail_with(const std::string& what, GError* error) {
        std::string text = what + ": " + (error ? error->message : "unknown error");
        if (error) g_error_free(error);
        return fail(text);
    }

    static void on_activate(GtkMenuItem* item, gpointer data) {
        auto* self = static_cast<AppIndicatorTray*>(data);
        auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "penwick-item-id"));
        if (!id || !self->config_.on_menu_event) return;
        std::string chosen = id;
        self->loop_.guarded([&] { self->config_.on_menu_event(chosen); });
    }

    TrayConfig config_;
    TrayLoop loop_;
    std::string icon_dir_;
    std::vector<std::string> icon_files_;
    AppIndicator* indicator_ = nullptr;
    GtkWidget* menu_ = nullptr;
    std::vector<std::shared_ptr<ItemState>> states_;
    std::vector<std::shared_ptr<MenuItemHandle>> handles_;
};

}  // namespace

Result<std::unique_ptr<GtkTray>> create_gtk_tray(TrayConfig config, TrayLoop loop) {
    if (config.png.empty()) return fail("Failed to create the tray icon: no image");
    auto tray = std::make_unique<AppIndicatorTray>();
    if (auto built = tray->build(std::move(config), std::move(loop)); !built) return fail(built.error());
    return std::unique_ptr<GtkTray>(std::move(tray));
}

}  // namespace penwick::host
