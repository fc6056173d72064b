#pragma once
// The decoder of a streamed run's body: server-sent-event lines carrying
// completion deltas.
//
// Pieces go in as they arrive; bytes are decoded as UTF-8 across piece
// boundaries (a character split between two pieces waits for its rest; only
// a sequence that is not UTF-8 becomes U+FFFD). Complete lines come out one at
// a time, each read on its own: white space trimmed at both ends, then
// "data: " and either "[DONE]" or a JSON value whose choices[0].delta.content
// is the text. Only the unfinished last line stays in the buffer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace penwick::llm {

// Appends `bytes` to `out` as UTF-8, replacing each maximal invalid subpart
// with U+FFFD. An incomplete sequence at the end is kept for the next call.
class Utf8Decoder {
public:
    void decode(std::string_view bytes, std::string& out);
    bool has_pending() const { return needed_ != 0; }

private:
    unsigned char pending_[4] = {};
    std::uint8_t seen_ = 0;    // bytes of the current sequence held in pending_
    std::uint8_t needed_ = 0;  // continuation bytes the current sequence still needs
    unsigned char lower_ = 0x80;
    unsigned char upper_ = 0xBF;
};

// What one complete line means.
struct StreamEvent {
    enum class Kind { Token, Done };
    Kind kind;
    std::string token;  // non-empty for Token
};

// Removes Unicode white space (White_Space property) from both ends of UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

// Reads one complete line (without its "\n"): nothing when the line is skipped.
std::optional<StreamEvent> read_stream_line(std::string_view line);

class StreamDecoder {
public:
    // Decodes one body piece into the line buffer.
    void push(std::string_view piece);
    // The next complete line that carries a token or the end; nothing when the
    // buffer holds no further complete line.
    std::optional<StreamEvent> next();
    // The text of the unfinished last line.
    std::string_view unfinished() const { return std::string_view(buffer_).substr(start_); }

private:
    Utf8Decoder utf8_;
    std::string buffer_;
    std::size_t start_ = 0;  // where the unread text of buffer_ begins
};

}  // namespace penwick::llm
