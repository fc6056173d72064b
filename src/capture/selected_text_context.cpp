#include "capture/selected_text_context.hpp"

namespace penwick::capture {

OrderedJson to_json(const SelectedTextContext& context) {
    OrderedJson json = OrderedJson::object();
    json["text"] = context.text;
    json["editable"] = context.editable;
    if (context.source_app) json["source_app"] = *context.source_app;
    json["capture_method"] = context.capture_method;
    if (context.capture_error) json["capture_error"] = *context.capture_error;
    return json;
}

void to_json(OrderedJson& json, const SelectedTextContext& context) { json = to_json(context); }

}  // namespace penwick::capture
