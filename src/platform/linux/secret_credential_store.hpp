#pragma once
// The credential store on Linux: the Secret Service (gnome-keyring, KWallet's
// bridge, KeePassXC, …) through libsecret. An entry is the item of the
// default collection whose attributes "service" and "user" match.
#include "platform/credential_store.hpp"

namespace penwick::platform::linux_backend {

class SecretCredentialStore : public CredentialStore {
public:
    CredentialResult<std::unique_ptr<CredentialEntry>> open(std::string_view service, std::string_view user) override;
};

}  // namespace penwick::platform::linux_backend
