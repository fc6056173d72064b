#pragma once
// The updater: built per check from the configuration and one endpoint. It
// fetches the release manifest, compares its version with the running one,
// downloads the package, verifies its minisign signature and installs it.
//
//   UpdaterBuilder builder(config);
//   builder.endpoints({url})   refuses an endpoint that is not https
//   builder.build()            reads the public key and the versions
//   updater.check()            no update, an update, or an error
//   update.download_and_install(on_chunk, on_finish)
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "update/installer.hpp"
#include "update/manifest.hpp"
#include "update/minisign.hpp"
#include "update/semver.hpp"
#include "update/url.hpp"

namespace penwick::net {
class HttpClient;
}

namespace penwick::update {

struct UpdaterConfig {
    std::string pubkey;           // base64 of a minisign public-key file
    std::string current_version;  // the running version
    // Where an install goes and how the process then ends; none: the running
    // program's file, then exit.
    std::optional<InstallTarget> install_target;

    // The build's key and version (PENWICK_UPDATER_PUBKEY, the project version).
    static UpdaterConfig from_build();
};

// Per received piece: its length and the announced total, when there is one.
using ChunkCallback = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;
using DownloadFinishedCallback = std::function<void()>;

class Update {
public:
    const Version& version() const { return manifest_.version; }
    const Version& current_version() const { return current_; }
    const ReleaseManifest& manifest() const { return manifest_; }

    // Downloads the package, verifies it against the public key and only then
    // installs it. A status outside 200-299 fails with
    // "Download request failed with status: " and the status.
    Result<void> download_and_install(const ChunkCallback& on_chunk, const DownloadFinishedCallback& on_finish) const;

private:
    friend class Updater;
    Update(std::shared_ptr<const net::HttpClient> client, PublicKey key, Version current, ReleaseManifest manifest,
           InstallTarget target);

    std::shared_ptr<const net::HttpClient> client_;
    PublicKey key_;
    Version current_;
    ReleaseManifest manifest_;
    InstallTarget target_;
};

class Updater {
public:
    // Asks each endpoint in turn for the manifest; the first that answers
    // decides. Nothing when it offers no newer release (or answers 204).
    Result<std::optional<Update>> check() const;

private:
    friend class UpdaterBuilder;
    Updater() = default;

    std::shared_ptr<const net::HttpClient> client_;
    std::shared_ptr<const net::HttpClient> download_client_;
    std::vector<Url> endpoints_;
    PublicKey key_;
    Version current_;
    InstallTarget target_;
};

class UpdaterBuilder {
public:
    explicit UpdaterBuilder(UpdaterConfig config);

    // Sets the endpoints; every one must use https.
    Result<void> endpoints(std::vector<Url> urls);

    Result<Updater> build() const;

private:
    UpdaterConfig config_;
    std::vector<Url> endpoints_;
};

}  // namespace penwick::update
