#pragma once
// A modal message box with one OK button and no owner window.
#include <string_view>

namespace penwick::platform {

enum class MessageBoxIcon { Error, Warning, Information };

// Shows the box and returns when the user closes it. Answers false, without
// showing anything, when no display can be opened.
//
// It runs the toolkit on the calling thread, so call it on the thread that
// owns the toolkit (or in a process of its own, as the crash dialog does);
// never from a signal handler.
bool show_message_box(std::string_view title, std::string_view text, MessageBoxIcon icon);

}  // namespace penwick::platform
