#include "shell/state_registration.hpp"

#include "auth/auth_state.hpp"
#include "base/fatal.hpp"
#include "capture/state.hpp"
#include "llm/state.hpp"
#include "settings/state.hpp"
#include "shell/state.hpp"

namespace penwick::shell {

Result<net::HttpClient> build_llm_http_client() { return net::HttpClient::build(net::ClientKind::Llm); }

void register_managed_state(runtime::StateRegistry& state, const HttpClientBuilder& build_client) {
    state.emplace<llm::StreamCancelFlag>();
    state.emplace<capture::SuppressBlur>();
    state.emplace<TrayToggleInProgress>();
    state.emplace<KeepWindow>();
    state.emplace<capture::PreviousAppBundleId>();
    state.emplace<settings::CurrentShortcut>();
    state.emplace<capture::PendingHotkeyContext>();
    state.emplace<capture::PendingReplacement>();
    auto client = build_client();
    if (!client) fatal("Failed to build HTTP client: " + client.error());
    state.emplace<llm::LlmClient>(std::move(*client));
    state.emplace<auth::AuthState>();
}

}  // namespace penwick::shell
