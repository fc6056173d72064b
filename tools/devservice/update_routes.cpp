// Update releases for tests: a test publishes a manifest and a package, the
// program's update check fetches them like from the real service.
//
//   POST /__dev/update/publish  {manifest: <any JSON>, package_base64?: "...", package_name?: "name"}
//   POST /__dev/update/clear    forget the manifest and every package
//   GET  /v1/updates/latest     the published manifest; 204 while none is published
//   GET  /downloads/<name>      a published package (default name "package"); 404 otherwise
#include <sodium.h>

#include <cctype>
#include <map>
#include <mutex>

#include "routes.hpp"

namespace devservice {

namespace {

// One release shelf for both servers (HTTPS and plain HTTP).
struct Releases {
    std::mutex mutex;
    std::optional<Json> manifest;
    std::map<std::string, std::string> packages;
};

Releases& releases() {
    static Releases shelf;
    return shelf;
}


std::optional<std::string> decode_base64(const std::string& text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

bool valid_name(const std::string& name) {
    if (name.empty() || name.size() > 128) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    return name != "." && name != "..";
}

}  // namespace

void register_update_routes(httplib::Server& server, DevState& state) {
    server.Post("/__dev/update/publish", [](const httplib::Request& req, httplib::Response& res) {
        auto body = Json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("manifest"))
            return answer_json(res, {{"error", "the body must be a JSON object with \"manifest\""}}, 400);
        std::optional<std::pair<std::string, std::string>> package;
        if (body.contains("package_base64")) {
            if (!body["package_base64"].is_string())
                return answer_json(res, {{"error", "\"package_base64\" must be a string"}}, 400);
            auto bytes = decode_base64(body["package_base64"].get<std::string>());
            if (!bytes) return answer_json(res, {{"error", "\"package_base64\" is not base64"}}, 400);
            std::string name = "package";
            if (body.contains("package_name")) {
                if (!body["package_name"].is_string() || !valid_name(body["package_name"].get<std::string>()))
                    return answer_json(res, {{"error", "\"package_name\" must be a plain file name"}}, 400);
                name = body["package_name"].get<std::string>();
            }
            package.emplace(std::move(name), std::move(*bytes));
        }
        auto& shelf = releases();
        std::lock_guard lock(shelf.mutex);
        shelf.manifest = body["manifest"];
        if (package) shelf.packages[package->first] = std::move(package->second);
        answer_json(res, {{"ok", true}});
    });
    server.Post("/__dev/update/clear", [](const httplib::Request&, httplib::Response& res) {
        auto& shelf = releases();
        std::lock_guard lock(shelf.mutex);
        shelf.manifest.reset();
        shelf.packages.clear();
        answer_json(res, {{"ok", true}});
    });
    state.get(server, "/v1/updates/latest", [](const httplib::Request&, httplib::Response& res) {
        auto& shelf = releases();
        std::lock_guard lock(shelf.mutex);
        if (!shelf.manifest) {
            res.status = 204;
            return;
        }
        answer_json(res, *shelf.manifest);
    });
    state.get(server, R"(/downloads/([A-Za-z0-9._-]+))", [](const httplib::Request& req, httplib::Response& res) {
        auto& shelf = releases();
        std::lock_guard lock(shelf.mutex);
        auto it = shelf.packages.find(req.matches[1].str());
        if (it == shelf.packages.end()) {
            res.status = 404;
            res.set_content("no such package", "text/plain");
            return;
        }
        res.status = 200;
        res.set_content(it->second, "application/octet-stream");
    });
}

}  // namespace devservice
