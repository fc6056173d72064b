#include "platform/clipboard.hpp"

#include <thread>

namespace penwick::platform {

Result<bool> Clipboard::wait_for_other_owner(std::chrono::milliseconds bound) {
    std::this_thread::sleep_for(bound);
    return false;
}

Result<void> Clipboard::restore_guarded(const ClipboardContent& content, std::chrono::milliseconds) {
    return restore(content);
}

Result<void> Clipboard::offer_for_paste(std::string_view text, const ClipboardContent&, std::chrono::milliseconds) {
    return write_transient_text(text);
}

}  // namespace penwick::platform
