#pragma once
// Serving the embedded page: what the "penwick" URI scheme answers for a path.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "config/asset_table.hpp"

namespace penwick::host {

struct AssetResponse {
    int status = 200;          // 200, 404, or 500 for an entry that does not decompress
    std::string content_type;  // empty unless status is 200
    std::vector<std::uint8_t> body;
    std::span<const std::uint8_t> source;  // the entry's compressed bytes, when an entry was found
};

// Decodes one complete brotli stream (RFC 7932).
Result<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> compressed);

// The content type for a path, by its extension ("text/html", "text/javascript", ...).
std::string_view content_type_for(std::string_view path);

// The answer for a request path ("/", "/index.html", "/assets/%40x.js", ...).
// "/" answers the entry "/index.html"; an unknown path answers 404 with no body.
AssetResponse serve_asset(const config::AssetTable& table, std::string_view path);

}  // namespace penwick::host
