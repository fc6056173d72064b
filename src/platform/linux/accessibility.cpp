// The accessibility answer on Linux, from the AT-SPI2 accessibility bus: the
// focus follower (atspi/focus_follower.hpp) knows the focused control; at a
// press its state and selection are read from the application, every call
// within the caller's bound.
#include "platform/accessibility.hpp"

#include <atspi/atspi-constants.h>

#include <cstdint>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/atspi/bus_text_objects.hpp"
#include "platform/linux/atspi/focus_follower.hpp"
#include "platform/linux/atspi/selection_text.hpp"

namespace penwick::platform {

namespace {

constexpr int FOCUS_BACK_TRIES = 3;
constexpr auto FOCUS_BACK_PAUSE = std::chrono::milliseconds(25);

// Started once and kept for the life of the process: its thread follows the
// focus until the process ends.
atspi::FocusFollower& follower() {
    static atspi::FocusFollower* const started = atspi::FocusFollower::start().release();
    return *started;
}

bool has_state(GVariant* reply, AtspiStateType state) {
    GVariant* words = g_variant_get_child_value(reply, 0);
    gsize count = 0;
    const auto* bits = static_cast<const guint32*>(g_variant_get_fixed_array(words, &count, sizeof(guint32)));
    const auto index = static_cast<gsize>(state);
    const bool set = index / 32 < count && (bits[index / 32] >> (index % 32)) & 1u;
    g_variant_unref(words);
    return set;
}

// FNV-1a: tells whether a stretch of text is still what it was.
std::uint64_t text_digest(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// "BUS,PATH,START,END,DIGEST": bus names and object paths hold no commas.
std::string place_of(const atspi::ObjectRef& object, atspi::TextRange range, const std::string& text) {
    return object.bus_name + "," + object.path + "," + std::to_string(range.start) + "," + std::to_string(range.end) +
           "," + std::to_string(text_digest(text));
}

struct Place {
    atspi::ObjectRef object;
    atspi::TextRange range;
    std::uint64_t digest = 0;
};

Result<Place> parse_place(const std::string& place) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = place.find(',', from);
        parts.push_back(place.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (parts.size() != 5 || parts[0].empty() || parts[1].empty()) return fail("Not a place of a selection");
    try {
        return Place{{parts[0], parts[1]}, {std::stoi(parts[2]), std::stoi(parts[3])}, std::stoull(parts[4])};
    } catch (const std::exception&) {
        return fail("Not a place of a selection");
    }
}

}  // namespace

void follow_accessible_focus() { (void)follower(); }

Result<AccessibleSelection> accessible_selection(const FocusedWindow& window, std::chrono::milliseconds bound) {
    const auto deadline = atspi::Clock::now() + bound;
    auto bus = follower().bus();
    if (!bus) return fail(bus.error());
    const auto focused = follower().focused();
    if (!focused) return fail("No focused control is known to the accessibility bus");
    // The keyboard focus may be in a window whose application says nothing on
    // the bus: the last control it spoke of is then another application's.
    if (window.process_id != 0 && focused->process_id != window.process_id)
        return fail("The focused control known to the accessibility bus belongs to another application");

    const atspi::Bus& connection = **bus;
    // The hotkey's key grab has just ended: the application may not have
    // taken the focus back yet when first asked.
    atspi::Variant state;
    for (int attempt = 0;; ++attempt) {
        auto asked =
            connection.call(focused->object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetState", nullptr, "(au)", deadline);
        if (!asked) return fail(asked.error());
        state = std::move(*asked);
        if (has_state(state.get(), ATSPI_STATE_FOCUSED)) break;
        if (attempt == FOCUS_BACK_TRIES) return fail("The control no longer has the focus");
        std::this_thread::sleep_for(FOCUS_BACK_PAUSE);
    }
    const bool editable = has_state(state.get(), ATSPI_STATE_EDITABLE);

    auto role = connection.call(focused->object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRole", nullptr, "(u)", deadline);
    if (!role) return fail(role.error());
    guint32 role_value = 0;
    g_variant_get(role->get(), "(u)", &role_value);
    // A password is never read, and never copied either.
    if (role_value == ATSPI_ROLE_PASSWORD_TEXT) return AccessibleSelection{"", false, ""};

    atspi::BusTextObjects objects(connection, deadline);
    auto read = atspi::read_selection(objects, focused->object);
    if (!read) return fail(read.error());
    std::string place;
    if (read->own_range) place = place_of(focused->object, *read->own_range, read->text);
    return AccessibleSelection{std::move(read->text), editable, std::move(place)};
}

Result<void> select_again(const std::string& place, std::chrono::milliseconds bound) {
    const auto deadline = atspi::Clock::now() + bound;
    auto parsed = parse_place(place);
    if (!parsed) return fail(parsed.error());
    auto bus = follower().bus();
    if (!bus) return fail(bus.error());
    atspi::BusTextObjects objects(**bus, deadline);
    auto now = objects.text(parsed->object, parsed->range);
    if (!now) return fail(now.error());
    if (text_digest(*now) != parsed->digest) return fail("The text that was selected has changed");
    auto ranges = objects.selections(parsed->object);
    if (!ranges) return fail(ranges.error());
    if (ranges->size() == 1 && ranges->front().start == parsed->range.start && ranges->front().end == parsed->range.end)
        return {};
    const char* method = ranges->empty() ? "AddSelection" : "SetSelection";
    GVariant* arguments = ranges->empty() ? g_variant_new("(ii)", parsed->range.start, parsed->range.end)
                                          : g_variant_new("(iii)", 0, parsed->range.start, parsed->range.end);
    auto selected = (*bus)->call(parsed->object, ATSPI_DBUS_INTERFACE_TEXT, method, arguments, "(b)", deadline);
    if (!selected) return fail(selected.error());
    gboolean done = FALSE;
    g_variant_get(selected->get(), "(b)", &done);
    if (!done) return fail("The application did not select the text again");
    return {};
}

}  // namespace penwick::platform
