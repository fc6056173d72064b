#include "auth/device_info.hpp"

#include <sodium.h>

#include "base/build_config.hpp"
#include "platform/machine_id.hpp"
#include "platform/ui_languages.hpp"

namespace penwick::auth {

namespace {
#if defined(_WIN32)
constexpr const char* DEVICE_OS = "windows";
#elif defined(__APPLE__)
constexpr const char* DEVICE_OS = "macos";
#else
constexpr const char* DEVICE_OS = "linux";
#endif

#if defined(__aarch64__) || defined(_M_ARM64)
constexpr const char* DEVICE_ARCH = "aarch64";
#else
constexpr const char* DEVICE_ARCH = "x86_64";
#endif
}  // namespace

std::string device_id_for(std::string_view machine_id) {
    std::string input = "penwick:";
    input.append(machine_id);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char byte : digest) {
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}

DeviceInfo collect_device_info() {
    auto machine = platform::machine_guid();
    DeviceInfo info;
    info.device_id = device_id_for(machine ? *machine : std::string("unknown"));
    info.app_version = build_config::APP_VERSION;
    info.os = DEVICE_OS;
    info.arch = DEVICE_ARCH;
    info.locale = platform::system_locale().value_or("en-US");
    return info;
}

}  // namespace penwick::auth
