#include "platform/linux/x11/paste_offer.hpp"

#include <algorithm>

#include "platform/linux/x11/resource_mask.hpp"

namespace penwick::platform::x11 {

namespace {

// A paste may ask for a second format right after the first (a richer one
// it prefers, or the same text once more): the loan lasts a moment past the
// first read.
constexpr auto LAST_REQUEST_GRACE = std::chrono::milliseconds(250);

}  // namespace

PasteOffer::PasteOffer(SelectionConnection& connection, SelectionOwner& owner)
    : connection_(connection), owner_(owner) {}

void PasteOffer::arm(std::vector<Item> earlier, std::chrono::milliseconds bound) {
    const Window focus = connection_.focused_window();
    client_ = focus == None ? 0 : client_bits(connection_.display(), focus);
    earlier_ = std::move(earlier);
    give_back_at_ = Clock::now() + bound;
}

void PasteOffer::served(const XSelectionRequestEvent& request) {
    if (!earlier_ || connection_.atoms().is_meta(request.target)) return;
    if (client_ == 0 || client_bits(connection_.display(), request.requestor) != client_) return;
    give_back_at_ = std::min(give_back_at_, Clock::now() + LAST_REQUEST_GRACE);
}

bool PasteOffer::tick() {
    if (!earlier_ || Clock::now() < give_back_at_) return false;
    auto earlier = std::move(*earlier_);
    earlier_.reset();
    if (!owner_.owns()) return false;  // someone else's copy came meanwhile: it stays
    if (earlier.empty())
        (void)owner_.release();
    else
        (void)owner_.take(std::move(earlier));
    return true;
}

std::optional<std::chrono::milliseconds> PasteOffer::time_left() const {
    if (!earlier_) return std::nullopt;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_back_at_ - Clock::now());
    return std::max(left, std::chrono::milliseconds(1));
}

}  // namespace penwick::platform::x11
