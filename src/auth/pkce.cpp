#include "auth/pkce.hpp"

#include <sodium.h>

#include <vector>

#include "base/fatal.hpp"

namespace penwick::auth {

namespace {
void ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) fatal("libsodium could not be initialised");
}
}  // namespace

std::string base64url_no_pad(const unsigned char* bytes, std::size_t count) {
    constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string text(sodium_base64_ENCODED_LEN(count, variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, count, variant);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

std::string random_base64url(std::size_t count) {
    ensure_sodium();
    std::vector<unsigned char> bytes(count);
    randombytes_buf(bytes.data(), bytes.size());
    auto text = base64url_no_pad(bytes.data(), bytes.size());
    sodium_memzero(bytes.data(), bytes.size());
    return text;
}

std::string pkce_challenge(std::string_view verifier) {
    ensure_sodium();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    return base64url_no_pad(digest, sizeof digest);
}

PkcePair generate_pkce() {
    auto verifier = random_base64url(32);
    auto challenge = pkce_challenge(verifier);
    return {std::move(verifier), std::move(challenge)};
}

}  // namespace penwick::auth
