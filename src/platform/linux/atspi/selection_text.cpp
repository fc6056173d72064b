#include "platform/linux/atspi/selection_text.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace penwick::platform::atspi {

namespace {

constexpr char32_t EMBEDDED_OBJECT = 0xFFFC;
// A document nests its parts a few levels deep; past this it is a loop.
constexpr int MAX_DEPTH = 12;
// Objects read for one selection: a whole long page selected would take
// longer than any answer may (the caller's deadline ends it first).
constexpr int MAX_OBJECTS = 5000;
constexpr const char* TOO_MANY = "The selection spans too many objects";

// The text read so far; a block ends its line.
class Collected {
public:
    void add(char32_t c) {
        if (break_due_) line_break();
        append_utf8(text_, c);
    }
    void add_block(const std::string& block) {
        if (block.empty()) return;
        line_break();
        text_ += block;
        break_due_ = true;
    }
    void add_inline(const std::string& part) {
        if (part.empty()) return;
        if (break_due_) line_break();
        text_ += part;
    }
    std::string take() { return std::move(text_); }

private:
    void line_break() {
        if (!text_.empty() && text_.back() != '\n') text_.push_back('\n');
        break_due_ = false;
    }
    std::string text_;
    bool break_due_ = false;
};

class Reader {
public:
    explicit Reader(TextObjects& objects) : objects_(objects) {}

    Result<std::string> selected(const ObjectRef& object, int depth) {
        if (depth > MAX_DEPTH || ++visited_ > MAX_OBJECTS) return fail(TOO_MANY);
        auto ranges = objects_.selections(object);
        if (!ranges) return fail(ranges.error());
        std::sort(ranges->begin(), ranges->end(), [](TextRange a, TextRange b) { return a.start < b.start; });
        Collected collected;
        int read_ranges = 0;
        for (const TextRange range : *ranges) {
            if (range.end <= range.start) continue;
            if (auto read = read_range(object, range, depth, collected); !read) return fail(read.error());
            ++read_ranges;
            if (depth == 0) first_range_ = range;
        }
        if (depth == 0) own_ = read_ranges == 1 && !embedded_seen_;
        return collected.take();
    }

    // Whether the text read at depth 0 came from one range of the object's
    // own text, and which.
    std::optional<TextRange> own_range() const { return own_ ? std::optional(first_range_) : std::nullopt; }

private:
    Result<void> read_range(const ObjectRef& object, TextRange range, int depth, Collected& collected) {
        auto text = objects_.text(object, range);
        if (!text) return fail(text.error());
        const auto characters = code_points(*text);
        for (std::size_t i = 0; i < characters.size(); ++i) {
            if (characters[i] != EMBEDDED_OBJECT) {
                collected.add(characters[i]);
                continue;
            }
            embedded_seen_ = true;
            auto embedded = objects_.embedded_at(object, range.start + static_cast<int>(i));
            if (!embedded) continue;  // a stray U+FFFC, or an object that went away
            auto part = selected(*embedded, depth + 1);
            if (!part) {
                if (part.error() == TOO_MANY) return fail(part.error());
                continue;  // no text of its own (an image, a control): nothing to add
            }
            auto block = objects_.is_block(*embedded);
            if (block && *block)
                collected.add_block(*part);
            else
                collected.add_inline(*part);
        }
        return {};
    }

    TextObjects& objects_;
    int visited_ = 0;
    bool embedded_seen_ = false;
    bool own_ = false;
    TextRange first_range_;
};

// The selected text of the paragraphs next to the one at `place`, going by
// `step` while each has some selected (a selection is one stretch of them).
Result<std::vector<std::string>> selected_beside(TextObjects& objects, Reader& reader, const BlockPlace& place,
                                                 int step) {
    std::vector<std::string> parts;
    for (int index = place.index + step; index >= 0 && index < place.count; index += step) {
        auto block = objects.child_at(place.document, index);
        if (!block) break;
        auto part = reader.selected(*block, 1);
        if (!part) {
            if (part.error() == TOO_MANY) return fail(part.error());
            break;
        }
        if (part->empty()) break;
        parts.push_back(std::move(*part));
    }
    return parts;
}

}  // namespace

std::vector<char32_t> code_points(const std::string& text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        const char32_t c = decode_utf8_at(text, i, length);
        // Not UTF-8: one replacement character per byte.
        out.push_back(length == 0 ? char32_t{0xFFFD} : c);
        i += length == 0 ? 1 : length;
    }
    return out;
}

Result<SelectionRead> read_selection(TextObjects& objects, const ObjectRef& object) {
    Reader reader(objects);
    auto text = reader.selected(object, 0);
    if (!text) return fail(text.error());
    if (text->empty()) return SelectionRead{};
    const auto own_range = reader.own_range();
    auto place = objects.place_in_document(object);
    if (!place || !*place) return SelectionRead{std::move(*text), own_range};
    auto before = selected_beside(objects, reader, **place, -1);
    if (!before) return fail(before.error());
    auto after = selected_beside(objects, reader, **place, +1);
    if (!after) return fail(after.error());
    std::string whole;
    for (auto part = before->rbegin(); part != before->rend(); ++part) whole += *part + "\n";
    whole += *text;
    for (const auto& part : *after) whole += "\n" + part;
    const bool alone = before->empty() && after->empty();
    return SelectionRead{std::move(whole), alone ? own_range : std::nullopt};
}

}  // namespace penwick::platform::atspi
