#pragma once
// PKCE (RFC 7636, method S256) and the random texts of a sign-in.
#include <cstddef>
#include <string>
#include <string_view>

namespace penwick::auth {

struct PkcePair {
    std::string verifier;   // 43 characters: base64url of 32 random bytes
    std::string challenge;  // 43 characters: base64url of SHA-256(verifier)
};

PkcePair generate_pkce();

// base64url (URL-safe alphabet) of SHA-256 over the verifier's text, without padding.
std::string pkce_challenge(std::string_view verifier);

// base64url without padding of `count` bytes from the system's strong generator.
std::string random_base64url(std::size_t count);

std::string base64url_no_pad(const unsigned char* bytes, std::size_t count);

}  // namespace penwick::auth
