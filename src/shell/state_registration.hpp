#pragma once
// Registering the process's managed values in the state registry
// (runtime/state_registry.hpp), once at start, in this order:
// StreamCancelFlag, SuppressBlur, TrayToggleInProgress, KeepWindow,
// PreviousAppBundleId, CurrentShortcut, PendingHotkeyContext,
// PendingReplacement, LlmClient, AuthState. Set-up adds OpenMenuItem.
#include <functional>

#include "base/result.hpp"
#include "net/http_client.hpp"
#include "runtime/state_registry.hpp"

namespace penwick::shell {

using HttpClientBuilder = std::function<Result<net::HttpClient>()>;

// The shared client of streamed runs: redirects off, no overall time limit.
Result<net::HttpClient> build_llm_http_client();

// Registers the ten values. A client that cannot be built is fatal:
// "Failed to build HTTP client: " and the cause.
void register_managed_state(runtime::StateRegistry& state,
                            const HttpClientBuilder& build_client = build_llm_http_client);

}  // namespace penwick::shell
