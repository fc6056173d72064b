#pragma once
// The replacement road: a finished text waits in PendingReplacement until the
// panel loses the focus, then the paste-back thread writes it to the
// clipboard and sends the paste keys through the platform layer.
#include <optional>
#include <string>

#include "capture/state.hpp"
#include "host/app.hpp"
#include "platform/capture_platform.hpp"

namespace penwick::capture {

// Stores `text` (replacing any waiting one) when an application to paste
// back into is known and answers true; otherwise drops it and answers false.
// The two locks are never held together.
bool store_pending_replacement(PreviousAppBundleId& previous_app, PendingReplacement& pending, std::string text);

// The paste-back thread's body: after 200 ms, writes `text` to the clipboard
// and sends the paste keys; the platform's answers are ignored. With the
// application to paste into (`target`, PreviousAppBundleId) it is brought
// back in front first, and when it does not come nothing is pasted at all:
// the text must never land in another program.
void paste_replacement(host::App& app, const std::string& text, const std::optional<std::string>& target);
void paste_replacement(host::App& app, const std::string& text, const std::optional<std::string>& target,
                       Platform& platform);

}  // namespace penwick::capture
