#pragma once
// TextObjects over the accessibility bus: each answer is one or two calls to
// the application, all bounded by one deadline.
#include "platform/linux/atspi/bus.hpp"
#include "platform/linux/atspi/selection_text.hpp"

namespace penwick::platform::atspi {

class BusTextObjects final : public TextObjects {
public:
    BusTextObjects(const Bus& bus, Clock::time_point deadline) : bus_(bus), deadline_(deadline) {}

    Result<std::vector<TextRange>> selections(const ObjectRef& object) override;
    Result<std::string> text(const ObjectRef& object, TextRange range) override;
    Result<ObjectRef> embedded_at(const ObjectRef& object, int offset) override;
    Result<bool> is_block(const ObjectRef& object) override;
    Result<std::optional<BlockPlace>> place_in_document(const ObjectRef& object) override;
    Result<ObjectRef> child_at(const ObjectRef& document, int index) override;

private:
    Result<guint32> role_of(const ObjectRef& object);
    Result<Variant> property(const ObjectRef& object, const char* name, const char* type);

    const Bus& bus_;
    Clock::time_point deadline_;
};

// The object a reply of type "((so))" names.
ObjectRef object_in(GVariant* reply);

}  // namespace penwick::platform::atspi
