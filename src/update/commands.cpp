#include "update/commands.hpp"

#include <string>

#include "settings/settings.hpp"

namespace penwick::update {

Result<Json> check_for_updates(std::string_view api_host, const UpdaterConfig& config) {
    std::string endpoint = std::string(api_host) + "/v1/updates/latest";

    auto url = parse_url(endpoint);
    if (!url) return fail("Invalid update URL: " + url.error());

    UpdaterBuilder builder(config);
    if (auto configured = builder.endpoints({std::move(*url)}); !configured)
        return fail("Failed to configure updater: " + configured.error());

    auto updater = builder.build();
    if (!updater) return fail("Failed to build updater: " + updater.error());

    auto update = updater->check();
    if (!update) return fail("Update check failed: " + update.error());
    if (!*update) return Json(false);

    auto installed = (*update)->download_and_install([](std::size_t, std::optional<std::uint64_t>) {}, [] {});
    if (!installed) return fail("Failed to install update: " + installed.error());
    return Json(true);
}

Result<Json> check_for_updates(const platform::JsonStoreFolder& stores, const UpdaterConfig& config) {
    return check_for_updates(settings::load_settings(stores).api_host, config);
}

}  // namespace penwick::update
