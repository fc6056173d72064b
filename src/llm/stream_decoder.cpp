#include "llm/stream_decoder.hpp"

#include <cstring>

#include "base/json.hpp"
#include "base/white_space.hpp"

namespace penwick::llm {
namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";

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

std::string_view trim_unicode_space(std::string_view text) { return trim_white_space(text); }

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
