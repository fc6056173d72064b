#pragma once
// The machine's identifier: on Linux the systemd/D-Bus machine id
// (/etc/machine-id, else /var/lib/dbus/machine-id), trimmed of white space.
#include <string>
#include <vector>

#include "base/result.hpp"

namespace penwick::platform {

// Fails when no identifier can be read.
Result<std::string> machine_guid();

// The first of `paths` that reads to a non-empty identifier.
Result<std::string> machine_guid_from(const std::vector<std::string>& paths);

}  // namespace penwick::platform
