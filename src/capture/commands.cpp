#include "capture/commands.hpp"

#include <exception>

#include "base/white_space.hpp"
#include "capture/clipboard_capture.hpp"
#include "capture/context_builder.hpp"
#include "capture/replacement.hpp"
#include "runtime/runtime.hpp"

namespace penwick::capture {

static_assert(SAMPLE_TEXT.size() == 239);

namespace {

// Runs `work` on the runtime's blocking pool and waits for it; a task that
// ended abnormally becomes "Task error: " and its description.
template <class T>
Result<T> run_blocking(std::function<T()> work) {
    auto future = runtime::Runtime::global().spawn_blocking(std::move(work));
    try {
        return future.get();
    } catch (const std::exception& error) {
        return fail(std::string("Task error: ") + error.what());
    } catch (...) {
        return fail("Task error: the task ended abnormally");
    }
}

}  // namespace

Result<std::string> get_selected_text() {
    return get_selected_text([] { return capture_via_clipboard(); });
}

Result<std::string> get_selected_text(TextSource capture) {
    auto captured = run_blocking<Result<std::string>>(std::move(capture));
    if (!captured) return fail(captured.error());
    if (*captured && !is_blank(**captured)) return std::move(**captured);
    return std::string(SAMPLE_TEXT);
}

Result<SelectedTextContext> get_selected_text_context() {
    return get_selected_text_context([] { return capture_via_clipboard(); });
}

Result<SelectedTextContext> get_selected_text_context(TextSource capture) {
    return run_blocking<SelectedTextContext>([capture = std::move(capture)] {
        return build_selection_context(std::unexpected<std::string>("non-macOS"), capture);
    });
}

Result<OrderedJson> consume_pending_context(PendingHotkeyContext& pending) {
    auto context = pending.take();
    return context ? to_json(*context) : OrderedJson(nullptr);
}

Result<CursorPosition> get_cursor_position(Platform& platform) {
    auto position = platform.get_cursor_position();
    if (!position) return fail(position.error().display_text());
    return *position;
}

Result<bool> check_accessibility_permission(Platform& platform) { return platform.check_accessibility_permission(); }

Result<Json> request_accessibility_permission(Platform& platform) {
    if (auto requested = platform.request_accessibility_permission(); !requested)
        return fail(requested.error().display_text());
    return Json(nullptr);
}

Result<Json> replace_in_source(PendingReplacement& pending, const runtime::StateRegistry& registry,
                               const std::string& text) {
    (void)store_pending_replacement(registry.get<PreviousAppBundleId>(), pending, text);
    return Json(nullptr);
}

}  // namespace penwick::capture
