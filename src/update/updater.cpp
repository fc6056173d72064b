#include "update/updater.hpp"

#include <charconv>
#include <chrono>

#include "base/build_config.hpp"
#include "net/http_client.hpp"

namespace penwick::update {
namespace {

using namespace std::chrono_literals;

// The manifest is small: a stalled endpoint must not hold the check forever.
constexpr auto MANIFEST_TIME_LIMIT = 30s;
// Whole-download limit, generous for a program file over a slow line.
constexpr auto DOWNLOAD_TIME_LIMIT = std::chrono::duration_cast<std::chrono::milliseconds>(15min);
// Never reserve more than this up front on the strength of a Content-Length.
constexpr std::uint64_t MAX_RESERVATION = 256ull << 20;
// A manifest is a few hundred bytes; whatever answers the endpoint may send more.
constexpr std::size_t MAX_MANIFEST_BYTES = 1u << 20;
// The package is held in memory until it has verified: a larger one is refused.
constexpr std::uint64_t MAX_PACKAGE_BYTES = 1ull << 30;

std::optional<std::uint64_t> content_length_of(const net::Response& head) {
    auto value = head.header("content-length");
    if (!value) return std::nullopt;
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
    if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
    return length;
}

}  // namespace

UpdaterConfig UpdaterConfig::from_build() {
    return UpdaterConfig{build_config::UPDATER_PUBKEY, build_config::APP_VERSION, std::nullopt};
}

UpdaterBuilder::UpdaterBuilder(UpdaterConfig config) : config_(std::move(config)) {}

Result<void> UpdaterBuilder::endpoints(std::vector<Url> urls) {
    for (const auto& url : urls)
        if (url.scheme != "https") return fail("the update endpoint must use https: " + url.text);
    endpoints_ = std::move(urls);
    return {};
}

Result<Updater> UpdaterBuilder::build() const {
    if (endpoints_.empty()) return fail("no update endpoint is set");
    auto key = PublicKey::from_base64(config_.pubkey);
    if (!key) return fail("invalid update public key: " + key.error());
    auto current = Version::parse(config_.current_version);
    if (!current) return fail("invalid current version: " + current.error());

    InstallTarget target;
    if (config_.install_target) {
        target = *config_.install_target;
    } else {
        auto running = InstallTarget::running_program();
        if (!running) return std::unexpected(running.error());
        target = std::move(*running);
    }

    Updater updater;
    // Redirects are followed, but never off HTTPS: an unsigned manifest fetched
    // in the clear could offer an older signed release as a newer one.
    updater.client_ = std::make_shared<const net::HttpClient>(net::ClientOptions{.follow_redirects = true,
                                                                                 .total_timeout = MANIFEST_TIME_LIMIT,
                                                                                 .https_only = true,
                                                                                 .max_body_bytes = MAX_MANIFEST_BYTES});
    updater.download_client_ = std::make_shared<const net::HttpClient>(
        net::ClientOptions{.follow_redirects = true, .total_timeout = DOWNLOAD_TIME_LIMIT, .https_only = true});
    updater.endpoints_ = endpoints_;
    updater.key_ = *key;
    updater.current_ = std::move(*current);
    updater.target_ = std::move(target);
    return updater;
}

Result<std::optional<Update>> Updater::check() const {
    std::string last_error = "no update endpoint answered";
    for (const auto& endpoint : endpoints_) {
        auto response = client_->send(net::Request::get(endpoint.text).header("Accept", "application/json"));
        if (!response) {
            last_error = "could not fetch the release manifest: " + response.error();
            continue;
        }
        // 204: the service has no release to offer.
        if (response->status == 204) return std::optional<Update>{};
        if (!response->is_success()) {
            last_error = "Manifest request failed with status: " + net::status_text(response->status);
            continue;
        }
        auto manifest = parse_manifest(response->body);
        if (!manifest) return std::unexpected(manifest.error());
        if (manifest->version <= current_) return std::optional<Update>{};
        return std::optional<Update>(Update(download_client_, key_, current_, std::move(*manifest), target_));
    }
    return fail(last_error);
}

Update::Update(std::shared_ptr<const net::HttpClient> client, PublicKey key, Version current, ReleaseManifest manifest,
               InstallTarget target)
    : client_(std::move(client)),
      key_(key),
      current_(std::move(current)),
      manifest_(std::move(manifest)),
      target_(std::move(target)) {}

Result<void> Update::download_and_install(const ChunkCallback& on_chunk,
                                          const DownloadFinishedCallback& on_finish) const {
    auto signature = Signature::from_base64(manifest_.package.signature);
    if (!signature) return fail("invalid package signature: " + signature.error());

    std::string package;
    std::optional<std::uint64_t> total;
    long status = 0;
    bool too_large = false;
    auto streamed = client_->send_streaming(
        net::Request::get(manifest_.package.url).header("Accept", "application/octet-stream"),
        [&](const net::Response& head) {
            status = head.status;
            if (!head.is_success()) return false;
            total = content_length_of(head);
            if (total && *total > MAX_PACKAGE_BYTES) {
                too_large = true;
                return false;
            }
            if (total) package.reserve(static_cast<std::size_t>(std::min(*total, MAX_RESERVATION)));
            return true;
        },
        [&](std::string_view piece) {
            if (piece.size() > MAX_PACKAGE_BYTES - package.size()) {
                too_large = true;
                return false;
            }
            package.append(piece);
            if (on_chunk) on_chunk(piece.size(), total);
            return true;
        });
    if (!streamed) return fail("Download request failed: " + streamed.error());
    if (too_large) return fail("the package is larger than " + std::to_string(MAX_PACKAGE_BYTES) + " bytes");
    if (status == 0) status = streamed->head.status;
    if (status < 200 || status > 299) return fail("Download request failed with status: " + net::status_text(status));
    if (on_finish) on_finish();

    // Nothing of the package reaches the disk before it has verified.
    if (auto verified = verify(key_, *signature, package); !verified)
        return fail("signature verification failed: " + verified.error());
    return install_package(target_, package);
}

}  // namespace penwick::update
