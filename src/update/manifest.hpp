#pragma once
// The release manifest the update endpoint serves:
//   { "version": "1.2.3" (or "name"), "notes": "...", "pub_date": "2024-05-01T12:00:00Z",
//     "platforms": { "linux-x86_64": { "url": "...", "signature": "..." }, ... },
//     "url": "...", "signature": "..." }
// "signature" is the base64 of the package's .minisig file. A platform entry
// for this build's target wins over the top-level "url" and "signature".
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "update/semver.hpp"

namespace penwick::update {

// "linux-x86_64", "windows-x86_64", …: the manifest key of this build's target.
std::string_view target_platform();

struct ReleasePackage {
    std::string url;
    std::string signature;
};

struct ReleaseManifest {
    Version version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    ReleasePackage package;  // the one for `platform`
};

// Reads a manifest body and picks the package for `platform`.
Result<ReleaseManifest> parse_manifest(std::string_view body, std::string_view platform = target_platform());
Result<ReleaseManifest> manifest_from_json(const Json& manifest, std::string_view platform = target_platform());

}  // namespace penwick::update
