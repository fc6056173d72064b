#include "platform/linux/atspi/bus_text_objects.hpp"

#include <atspi/atspi-constants.h>

#include <array>
#include <string_view>

namespace penwick::platform::atspi {

namespace {

// Roles that stand on lines of their own.
constexpr std::array BLOCK_ROLES = {
    ATSPI_ROLE_PARAGRAPH,      ATSPI_ROLE_HEADING,      ATSPI_ROLE_SECTION,       ATSPI_ROLE_LIST_ITEM,
    ATSPI_ROLE_LIST,           ATSPI_ROLE_TABLE_ROW,    ATSPI_ROLE_TABLE,         ATSPI_ROLE_BLOCK_QUOTE,
    ATSPI_ROLE_ARTICLE,        ATSPI_ROLE_FORM,         ATSPI_ROLE_CAPTION,       ATSPI_ROLE_ENTRY,
    ATSPI_ROLE_DOCUMENT_FRAME, ATSPI_ROLE_DOCUMENT_WEB, ATSPI_ROLE_DOCUMENT_TEXT, ATSPI_ROLE_PANEL,
    ATSPI_ROLE_FOOTER,         ATSPI_ROLE_HEADER,       ATSPI_ROLE_LANDMARK,
};

int int_in(const Variant& reply) {
    gint32 value = 0;
    g_variant_get(reply.get(), "(i)", &value);
    return value;
}

}  // namespace

ObjectRef object_in(GVariant* reply) {
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    g_variant_get(reply, "((&s&o))", &name, &path);
    return ObjectRef{name ? name : "", path ? path : ""};
}

Result<std::vector<TextRange>> BusTextObjects::selections(const ObjectRef& object) {
    auto count = bus_.call(object, ATSPI_DBUS_INTERFACE_TEXT, "GetNSelections", nullptr, "(i)", deadline_);
    if (!count) return fail(count.error());
    std::vector<TextRange> ranges;
    const int n = int_in(*count);
    for (int i = 0; i < n && i < 64; ++i) {
        auto range =
            bus_.call(object, ATSPI_DBUS_INTERFACE_TEXT, "GetSelection", g_variant_new("(i)", i), "(ii)", deadline_);
        if (!range) return fail(range.error());
        gint32 start = 0, end = 0;
        g_variant_get(range->get(), "(ii)", &start, &end);
        ranges.push_back({start, end});
    }
    return ranges;
}

Result<std::string> BusTextObjects::text(const ObjectRef& object, TextRange range) {
    auto reply = bus_.call(object, ATSPI_DBUS_INTERFACE_TEXT, "GetText", g_variant_new("(ii)", range.start, range.end),
                           "(s)", deadline_);
    if (!reply) return fail(reply.error());
    const gchar* text = nullptr;
    g_variant_get(reply->get(), "(&s)", &text);
    return std::string(text ? text : "");
}

Result<ObjectRef> BusTextObjects::embedded_at(const ObjectRef& object, int offset) {
    auto index = bus_.call(object, ATSPI_DBUS_INTERFACE_HYPERTEXT, "GetLinkIndex", g_variant_new("(i)", offset), "(i)",
                           deadline_);
    if (!index) return fail(index.error());
    const int link_index = int_in(*index);
    if (link_index < 0) return fail("No object is embedded there");
    auto link = bus_.call(object, ATSPI_DBUS_INTERFACE_HYPERTEXT, "GetLink", g_variant_new("(i)", link_index), "((so))",
                          deadline_);
    if (!link) return fail(link.error());
    const ObjectRef hyperlink = object_in(link->get());
    auto target =
        bus_.call(hyperlink, ATSPI_DBUS_INTERFACE_HYPERLINK, "GetObject", g_variant_new("(i)", 0), "((so))", deadline_);
    if (!target) return fail(target.error());
    ObjectRef embedded = object_in(target->get());
    if (embedded.path == "/org/a11y/atspi/null") return fail("No object is embedded there");
    return embedded;
}

Result<guint32> BusTextObjects::role_of(const ObjectRef& object) {
    auto reply = bus_.call(object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRole", nullptr, "(u)", deadline_);
    if (!reply) return fail(reply.error());
    guint32 role = 0;
    g_variant_get(reply->get(), "(u)", &role);
    return role;
}

// One property of the Accessible interface, as the variant it comes in.
Result<Variant> BusTextObjects::property(const ObjectRef& object, const char* name, const char* type) {
    auto reply = bus_.call(object, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", ATSPI_DBUS_INTERFACE_ACCESSIBLE, name), "(v)", deadline_);
    if (!reply) return fail(reply.error());
    GVariant* value = nullptr;
    g_variant_get(reply->get(), "(v)", &value);
    Variant held(value);
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE(type))) return fail(std::string("Unexpected ") + name);
    return held;
}

Result<bool> BusTextObjects::is_block(const ObjectRef& object) {
    auto role = role_of(object);
    if (!role) return fail(role.error());
    for (const auto block : BLOCK_ROLES)
        if (*role == static_cast<guint32>(block)) return true;
    return false;
}

Result<std::optional<BlockPlace>> BusTextObjects::place_in_document(const ObjectRef& object) {
    auto role = role_of(object);
    if (!role) return fail(role.error());
    if (*role != ATSPI_ROLE_PARAGRAPH && *role != ATSPI_ROLE_HEADING) return std::optional<BlockPlace>();
    auto parent = property(object, "Parent", "(so)");
    if (!parent) return fail(parent.error());
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    g_variant_get(parent->get(), "(&s&o)", &name, &path);
    const ObjectRef document{name ? name : "", path ? path : ""};
    auto document_role = role_of(document);
    if (!document_role) return fail(document_role.error());
    if (*document_role != ATSPI_ROLE_DOCUMENT_TEXT) return std::optional<BlockPlace>();
    // A document with a text of its own holds the whole selection itself.
    auto interfaces = bus_.call(document, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetInterfaces", nullptr, "(as)", deadline_);
    if (!interfaces) return fail(interfaces.error());
    GVariant* names = g_variant_get_child_value(interfaces->get(), 0);
    gsize count = 0;
    const gchar** all = g_variant_get_strv(names, &count);
    bool has_text = false;
    for (gsize i = 0; i < count; ++i) has_text = has_text || std::string_view(all[i]) == ATSPI_DBUS_INTERFACE_TEXT;
    g_free(all);
    g_variant_unref(names);
    if (has_text) return std::optional<BlockPlace>();
    auto index = bus_.call(object, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetIndexInParent", nullptr, "(i)", deadline_);
    if (!index) return fail(index.error());
    auto children = property(document, "ChildCount", "i");
    if (!children) return fail(children.error());
    return std::optional<BlockPlace>(BlockPlace{document, int_in(*index), g_variant_get_int32(children->get())});
}

Result<ObjectRef> BusTextObjects::child_at(const ObjectRef& document, int index) {
    auto child = bus_.call(document, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildAtIndex", g_variant_new("(i)", index),
                           "((so))", deadline_);
    if (!child) return fail(child.error());
    return object_in(child->get());
}

}  // namespace penwick::platform::atspi
