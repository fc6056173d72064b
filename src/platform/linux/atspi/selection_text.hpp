#pragma once
// Reading the selected text of an accessible object through its Text
// interface. A document (a browser's page) holds its paragraphs, links and
// other parts as embedded objects, each standing in its text as one U+FFFC
// character; a selection that spans them is read from each object it spans,
// and a block (a paragraph, a heading, a list item) ends its line. In a
// document that is a row of paragraphs with no text of its own (a word
// processor's page), a selection that goes on past the focused paragraph is
// read from the paragraphs before and after it.
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/linux/atspi/object_ref.hpp"

namespace penwick::platform::atspi {

// Where a paragraph stands in a document of paragraphs.
struct BlockPlace {
    ObjectRef document;
    int index = 0;  // of the paragraph among the document's children
    int count = 0;  // the document's children
};

// Characters [start, end) of an object's text.
struct TextRange {
    int start = 0;
    int end = 0;
};

// What reading a selection asks of the application that owns the object;
// its answers are bounded by the caller's deadline. Tests pass their own.
class TextObjects {
public:
    virtual ~TextObjects() = default;
    // The selected ranges of `object`'s text; none when nothing is selected.
    // Fails when the object has no text.
    virtual Result<std::vector<TextRange>> selections(const ObjectRef& object) = 0;
    // The characters of `range` in UTF-8.
    virtual Result<std::string> text(const ObjectRef& object, TextRange range) = 0;
    // The object embedded at character `offset`.
    virtual Result<ObjectRef> embedded_at(const ObjectRef& object, int offset) = 0;
    // Whether the object is a block of its own, which ends a line.
    virtual Result<bool> is_block(const ObjectRef& object) = 0;
    // Where `object` stands when it is a paragraph of a document that has no
    // text of its own; none otherwise.
    virtual Result<std::optional<BlockPlace>> place_in_document(const ObjectRef& object) = 0;
    // The document's child at `index`.
    virtual Result<ObjectRef> child_at(const ObjectRef& document, int index) = 0;
};

struct SelectionRead {
    std::string text;  // empty when nothing is selected
    // The one range of the object's own text that holds all of it, when it
    // spans no other object: where the selection can be made again.
    std::optional<TextRange> own_range;
};

// The text `object` has selected, with the selected parts of the objects
// embedded in it. Fails when `object` has no text or an answer fails; an
// embedded object without text (an image) adds nothing.
Result<SelectionRead> read_selection(TextObjects& objects, const ObjectRef& object);

// The code points of UTF-8 `text`, for the character offsets of a range.
std::vector<char32_t> code_points(const std::string& text);

}  // namespace penwick::platform::atspi
