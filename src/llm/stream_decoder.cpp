#include "llm/stream_decoder.hpp"

#include <cstring>

#include "base/json.hpp"

namespace penwick::llm {
namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";

// The code point that a UTF-8 sequence at `text[i]` starts, and its length.
// The text is valid UTF-8 (it comes out of Utf8Decoder).
char32_t code_point_at(std::string_view text, std::size_t i, std::size_t& length) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) return length = 1, b0;
    auto cont = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k]) & 0x3F); };
    if (b0 < 0xE0 && i + 1 < text.size()) return length = 2, (char32_t(b0 & 0x1F) << 6) | cont(1);
    if (b0 < 0xF0 && i + 2 < text.size()) return length = 3, (char32_t(b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2);
    if (i + 3 < text.size()) {
        return length = 4, (char32_t(b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
    }
    return length = 1, 0xFFFD;
}

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// The start of the last code point that ends at `end` (exclusive).
std::size_t last_code_point_start(std::string_view text, std::size_t end) {
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 && end - i < 4) --i;
    return i;
}

}  // namespace

void Utf8Decoder::decode(std::string_view bytes, std::string& out) {
    out.reserve(out.size() + bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (needed_ == 0) {
            if (b < 0x80) {
                // Copy a run of ASCII at once.
                std::size_t j = i + 1;
                while (j < n && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
                out.append(bytes.data() + i, j - i);
                i = j;
                continue;
            }
            if (b >= 0xC2 && b <= 0xDF) {
                needed_ = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                if (b == 0xE0) lower_ = 0xA0;
                if (b == 0xED) upper_ = 0x9F;
                needed_ = 2;
            } else if (b >= 0xF0 && b <= 0xF4) {
                if (b == 0xF0) lower_ = 0x90;
                if (b == 0xF4) upper_ = 0x8F;
                needed_ = 3;
            } else {
                out.append(REPLACEMENT);
                ++i;
                continue;
            }
            pending_[0] = b;
            seen_ = 1;
            ++i;
            continue;
        }
        if (b < lower_ || b > upper_) {
            // The sequence so far is a maximal invalid subpart; this byte starts afresh.
            needed_ = 0;
            seen_ = 0;
            lower_ = 0x80;
            upper_ = 0xBF;
            out.append(REPLACEMENT);
            continue;
        }
        lower_ = 0x80;
        upper_ = 0xBF;
        pending_[seen_++] = b;
        ++i;
        if (--needed_ == 0) {
            out.append(reinterpret_cast<const char*>(pending_), seen_);
            seen_ = 0;
        }
    }
}

std::string_view trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 1;
        if (!is_white_space(code_point_at(text, begin, length))) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = last_code_point_start(text, end);
        std::size_t length = 1;
        if (!is_white_space(code_point_at(text, start, length))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::optional<StreamEvent> read_stream_line(std::string_view raw) {
    const std::string_view line = trim_unicode_space(raw);
    constexpr std::string_view prefix = "data: ";
    if (!line.starts_with(prefix)) return std::nullopt;
    const std::string_view payload = line.substr(prefix.size());
    if (payload == "[DONE]") return StreamEvent{StreamEvent::Kind::Done, {}};

    const Json value = Json::parse(payload, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    const auto choices = value.find("choices");
    if (choices == value.end() || !choices->is_array() || choices->empty()) return std::nullopt;
    const Json& first = (*choices)[0];
    if (!first.is_object()) return std::nullopt;
    const auto delta = first.find("delta");
    if (delta == first.end() || !delta->is_object()) return std::nullopt;
    const auto content = delta->find("content");
    if (content == delta->end() || !content->is_string()) return std::nullopt;
    const auto& text = content->get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return StreamEvent{StreamEvent::Kind::Token, text};
}

void StreamDecoder::push(std::string_view piece) {
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    utf8_.decode(piece, buffer_);
}

std::optional<StreamEvent> StreamDecoder::next() {
    while (true) {
        const std::size_t newline = buffer_.find('\n', start_);
        if (newline == std::string::npos) return std::nullopt;
        const std::string_view line(buffer_.data() + start_, newline - start_);
        start_ = newline + 1;
        if (auto event = read_stream_line(line)) return event;
    }
}

}  // namespace penwick::llm
