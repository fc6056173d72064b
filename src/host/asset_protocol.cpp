#include "host/asset_protocol.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <optional>

namespace penwick::host {
namespace {

// Percent-decodes a URI path; nothing for a malformed escape or an encoded NUL.
std::optional<std::string> percent_decode(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            out += path[i];
            continue;
        }
        if (i + 2 >= path.size()) return std::nullopt;
        int hi = hex(path[i + 1]), lo = hex(path[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        char c = static_cast<char>(hi * 16 + lo);
        if (c == '\0') return std::nullopt;
        out += c;
        i += 2;
    }
    return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> compressed) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return fail("brotli: out of memory");
    std::vector<std::uint8_t> out;
    out.reserve(compressed.size() * 4 + 64);
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    std::array<std::uint8_t, 64 * 1024> chunk;
    for (;;) {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        auto result =
            BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.insert(out.end(), chunk.data(), next_out);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (available_in != 0) return fail("brotli: data after the end of the stream");
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                return fail("brotli: the stream is truncated");
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return fail(std::string("brotli: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
        }
    }
}

std::string_view content_type_for(std::string_view path) {
    struct Type {
        std::string_view extension;
        std::string_view content_type;
    };
    static constexpr std::array<Type, 12> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain"},
    }};
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        auto ext = name.substr(dot);
        for (const auto& type : types)
            if (type.extension == ext) return type.content_type;
    }
    return "application/octet-stream";
}

AssetResponse serve_asset(const config::AssetTable& table, std::string_view path) {
    AssetResponse response;
    auto key = percent_decode(path);
    if (key && (key->empty() || *key == "/")) key = "/index.html";
    auto entry = key ? table.find(*key) : std::nullopt;
    if (!entry) {
        response.status = 404;
        return response;
    }
    response.source = entry->compressed;
    auto body = decompress_brotli(entry->compressed);
    if (!body) {
        response.status = 500;
        return response;
    }
    response.content_type = std::string(content_type_for(entry->key));
    response.body = std::move(*body);
    return response;
}

}  // namespace penwick::host
