#pragma once
// The update-check command body.
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/json_store.hpp"
#include "update/updater.hpp"

namespace penwick::update {

// `check_for_updates`: asks `api_host` + "/v1/updates/latest" for a newer
// release. Answers false when there is none; when there is, downloads,
// verifies and installs it, then answers true (unless installing ended the
// process).
Result<Json> check_for_updates(std::string_view api_host, const UpdaterConfig& config);

// The same, with `api_host` loaded from the settings store at this call.
Result<Json> check_for_updates(const platform::JsonStoreFolder& stores, const UpdaterConfig& config);

}  // namespace penwick::update
