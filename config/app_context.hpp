#pragma once
// The application context: the fixed description of the application that the
// host needs before its event loop starts. Every value is a constant of the
// build; the context is built once and read-only afterwards.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "config/asset_table.hpp"
#include "config/permissions.hpp"
#include "host/app.hpp"

namespace penwick::config {

struct PackageInfo {
    std::string product_name;  // "Penwick"
    std::string version;       // "0.4.4"
    std::string identifier;    // "app.penwick.main"
    std::string package_name;  // "Penwick"
    std::string authors;       // empty
    std::string description;   // empty
};

// An 8-bit RGBA image, rows from the top.
struct RgbaIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba;  // width * height * 4 bytes
};

// The context's updater section: the key every downloaded package is checked against.
struct UpdaterSection {
    std::string pubkey;  // base64 of a minisign public-key file
};

struct AppContext {
    PackageInfo package;
    // The windows created at start: the panel (PANEL_LABEL).
    std::vector<host::WindowConfig> windows;
    const PermissionSet* permissions = nullptr;
    UpdaterSection updater;
    RgbaIcon default_icon;  // used by every window that sets no icon of its own
    AssetTable assets;
};

// The panel window as the context defines it.
host::WindowConfig panel_window_config();

// The default window icon: 32 x 32 RGBA of the application icon.
RgbaIcon default_window_icon();

// Answers the finished context; `assets` is moved into it.
AppContext generated_context(AssetTable assets);

}  // namespace penwick::config
