#include "auth/callback_request.hpp"

#include "auth/encoding.hpp"
#include "base/white_space.hpp"

namespace penwick::auth {

CallbackQuery parse_callback_query(std::string_view query) {
    CallbackQuery out;
    std::size_t start = 0;
    while (start <= query.size()) {
        auto end = query.find('&', start);
        auto piece = query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (auto eq = piece.find('='); eq != std::string_view::npos) {
            auto key = piece.substr(0, eq);
            std::optional<std::string>* slot = nullptr;
            if (key == "code")
                slot = &out.code;
            else if (key == "state")
                slot = &out.state;
            else if (key == "error")
                slot = &out.error;
            else if (key == "error_description")
                slot = &out.error_description;
            if (slot) *slot = percent_decode_utf8(std::string(piece.substr(eq + 1))).value_or(std::string());
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

Result<CallbackQuery> parse_callback_request(std::string_view bytes) {
    const std::string text = utf8_lossy(bytes);
    if (text.empty()) return fail("Invalid callback request");
    std::string_view line(text);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto words = split_white_space(line);
    if (words.size() < 2) return fail("Invalid callback request");
    std::string_view target = words[1];
    auto mark = target.find('?');
    if (mark == std::string_view::npos) return fail("No query parameters in callback");
    auto query = target.substr(mark + 1);
    query = query.substr(0, query.find('?'));
    return parse_callback_query(query);
}

}  // namespace penwick::auth
