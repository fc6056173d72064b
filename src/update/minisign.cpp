#include "update/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "base/fatal.hpp"

namespace penwick::update {
namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

void ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) fatal("libsodium could not be initialised");
}

// Splits into lines, dropping a "\r" before each "\n" and one final empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

template <std::size_t N>
void copy_into(std::array<unsigned char, N>& out, const std::string& bytes, std::size_t offset) {
    std::memcpy(out.data(), bytes.data() + offset, N);
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
    ensure_sodium();
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return fail("invalid base64 text");
    out.resize(length);
    return out;
}

std::string key_id_text(const KeyId& id) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Minisign stores the id little-endian and prints it as a number.
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        text += digits[*it >> 4];
        text += digits[*it & 0xF];
    }
    return text;
}

Result<PublicKey> PublicKey::parse(std::string_view file_text) {
    auto lines = lines_of(file_text);
    if (lines.size() != 2 || !lines[0].starts_with(UNTRUSTED_PREFIX))
        return fail("the public key is not a minisign public-key file");
    auto bytes = decode_base64(lines[1]);
    if (!bytes || bytes->size() != 42) return fail("the public key line of the minisign key is malformed");
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return fail("the minisign public key is not an Ed25519 key");
    PublicKey key;
    copy_into(key.key_id, *bytes, 2);
    copy_into(key.key, *bytes, 10);
    return key;
}

Result<PublicKey> PublicKey::from_base64(std::string_view base64_text) {
    if (base64_text.empty()) return fail("no update public key is configured");
    auto text = decode_base64(base64_text);
    if (!text) return fail("the update public key is not valid base64");
    return parse(*text);
}

Result<Signature> Signature::parse(std::string_view file_text) {
    auto lines = lines_of(file_text);
    if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) || !lines[2].starts_with(TRUSTED_PREFIX))
        return fail("the signature is not a minisign signature file");
    auto bytes = decode_base64(lines[1]);
    if (!bytes || bytes->size() != 74) return fail("the signature line of the minisign signature is malformed");
    auto global = decode_base64(lines[3]);
    if (!global || global->size() != 64) return fail("the global signature of the minisign signature is malformed");
    Signature signature;
    copy_into(signature.algorithm, *bytes, 0);
    copy_into(signature.key_id, *bytes, 2);
    copy_into(signature.signature, *bytes, 10);
    signature.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
    copy_into(signature.global_signature, *global, 0);
    return signature;
}

Result<Signature> Signature::from_base64(std::string_view base64_text) {
    auto text = decode_base64(base64_text);
    if (!text) return fail("the signature is not valid base64");
    return parse(*text);
}

Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view data) {
    ensure_sodium();
    if (signature.algorithm[0] == 'E' && signature.algorithm[1] == 'd')
        return fail("the signature uses the legacy minisign form, which is not accepted");
    if (!signature.prehashed()) return fail("the signature uses an unknown minisign algorithm");
    if (signature.key_id != key.key_id)
        return fail("the signature was made with key " + key_id_text(signature.key_id) + ", not the update key " +
                    key_id_text(key.key_id));

    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) != 0)
        return fail("the package does not match its signature");

    std::string signed_comment(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
    signed_comment += signature.trusted_comment;
    if (crypto_sign_verify_detached(signature.global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                    signed_comment.size(), key.key.data()) != 0)
        return fail("the trusted comment of the signature does not verify");
    return {};
}

}  // namespace penwick::update
