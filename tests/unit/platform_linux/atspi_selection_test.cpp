// Reading a selection from accessible objects: a control's own text, a
// browser document of embedded objects, a word processor's row of
// paragraphs, against a small scripted tree.
#include <gtest/gtest.h>

#include <map>

#include "base/utf8.hpp"
#include "platform/linux/atspi/selection_text.hpp"

namespace penwick::platform::atspi {
namespace {

// One object: its text (U+FFFC where an object is embedded), its selected
// ranges, the objects embedded in it in order, and its kind.
struct FakeObject {
    std::u32string text;
    std::vector<TextRange> selected;
    std::vector<std::string> embedded;
    bool block = false;
    bool has_text = true;
    std::string document;  // the document of paragraphs it belongs to
};

std::string utf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

class FakeTree final : public TextObjects {
public:
    std::map<std::string, FakeObject> objects;
    std::map<std::string, std::vector<std::string>> documents;  // their paragraphs in order
    int calls = 0;

    Result<std::vector<TextRange>> selections(const ObjectRef& object) override {
        const auto& found = at(object);
        if (!found.has_text) return fail("Method \"GetNSelections\" doesn't exist");
        return found.selected;
    }
    Result<std::string> text(const ObjectRef& object, TextRange range) override {
        const auto& found = at(object);
        return utf8(found.text.substr(static_cast<std::size_t>(range.start),
                                      static_cast<std::size_t>(range.end - range.start)));
    }
    Result<ObjectRef> embedded_at(const ObjectRef& object, int offset) override {
        const auto& found = at(object);
        int index = 0;
        for (int i = 0; i < offset; ++i) index += found.text[static_cast<std::size_t>(i)] == U'\uFFFC';
        if (found.text[static_cast<std::size_t>(offset)] != U'\uFFFC' ||
            index >= static_cast<int>(found.embedded.size()))
            return fail("No object is embedded there");
        return ref(found.embedded[static_cast<std::size_t>(index)]);
    }
    Result<bool> is_block(const ObjectRef& object) override { return at(object).block; }
    Result<std::optional<BlockPlace>> place_in_document(const ObjectRef& object) override {
        const auto& found = at(object);
        if (found.document.empty()) return std::optional<BlockPlace>();
        const auto& rows = documents.at(found.document);
        const auto index = std::find(rows.begin(), rows.end(), object.path) - rows.begin();
        return std::optional<BlockPlace>(
            BlockPlace{ref(found.document), static_cast<int>(index), static_cast<int>(rows.size())});
    }
    Result<ObjectRef> child_at(const ObjectRef& document, int index) override {
        ++calls;
        return ref(documents.at(document.path).at(static_cast<std::size_t>(index)));
    }

    static ObjectRef ref(const std::string& path) { return {":1.7", path}; }

private:
    const FakeObject& at(const ObjectRef& object) {
        ++calls;
        return objects.at(object.path);
    }
};

TEST(ReadSelection, AControlsOwnTextKeepsItsPlaceAndNothingSelectedIsEmpty) {
    FakeTree tree;
    tree.objects["entry"] = {U"héllo wörld 😀!", {{6, 13}}, {}, false, true, ""};
    auto read = read_selection(tree, FakeTree::ref("entry"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->text, "wörld 😀");
    ASSERT_TRUE(read->own_range.has_value());
    EXPECT_EQ(read->own_range->start, 6);
    EXPECT_EQ(read->own_range->end, 13);

    tree.objects["entry"].selected.clear();
    read = read_selection(tree, FakeTree::ref("entry"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->text, "");
    EXPECT_FALSE(read->own_range.has_value());

    tree.objects["button"] = {U"", {}, {}, false, false, ""};
    EXPECT_FALSE(read_selection(tree, FakeTree::ref("button")).has_value()) << "no text: no answer";
}

TEST(ReadSelection, ADocumentsSelectionIsReadFromTheObjectsItSpansABlockALine) {
    FakeTree tree;
    // <p>First one.</p><p>Second <a>link</a> <img> end.</p>, selected from
    // "one." to "Second link": the document selects both paragraphs' characters.
    tree.objects["doc"] = {U"\uFFFC\uFFFC", {{0, 2}}, {"p1", "p2"}, false, true, ""};
    tree.objects["p1"] = {U"First one.", {{6, 10}}, {}, true, true, ""};
    tree.objects["p2"] = {U"Second \uFFFC \uFFFC end.", {{0, 8}}, {"link", "image"}, true, true, ""};
    tree.objects["link"] = {U"link", {{0, 4}}, {}, false, true, ""};
    tree.objects["image"] = {U"", {}, {}, false, false, ""};
    auto read = read_selection(tree, FakeTree::ref("doc"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->text, "one.\nSecond link");
    EXPECT_FALSE(read->own_range.has_value()) << "it spans other objects";

    // An image inside the selection adds nothing; a stray U+FFFC neither.
    tree.objects["p2"].selected = {{0, 14}};
    tree.objects["p2"].embedded = {"link"};
    read = read_selection(tree, FakeTree::ref("p2"));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->text, "Second link  end");
}

TEST(ReadSelection, AParagraphsSelectionGoesOnInTheParagraphsBesideIt) {
    FakeTree tree;
    tree.documents["page"] = {"a", "b", "c", "d"};
    tree.objects["a"] = {U"Untouched", {}, {}, true, true, "page"};
    tree.objects["b"] = {U"First here", {{6, 10}}, {}, true, true, "page"};
    tree.objects["c"] = {U"Middle", {{0, 6}}, {}, true, true, "page"};
    tree.objects["d"] = {U"Last one", {{0, 4}}, {}, true, true, "page"};
    for (const char* focused : {"b", "c", "d"}) {
        SCOPED_TRACE(focused);
        auto read = read_selection(tree, FakeTree::ref(focused));
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(read->text, "here\nMiddle\nLast");
        EXPECT_FALSE(read->own_range.has_value());
    }
    // Within one paragraph, it stays there and keeps its place.
    tree.objects["b"].selected.clear();
    tree.objects["d"].selected.clear();
    auto read = read_selection(tree, FakeTree::ref("c"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->text, "Middle");
    EXPECT_TRUE(read->own_range.has_value());
}

TEST(ReadSelection, ALoopOfEmbeddedObjectsEndsWithoutAnAnswer) {
    FakeTree tree;
    tree.objects["x"] = {U"\uFFFC", {{0, 1}}, {"y"}, false, true, ""};
    tree.objects["y"] = {U"\uFFFC", {{0, 1}}, {"x"}, false, true, ""};
    EXPECT_FALSE(read_selection(tree, FakeTree::ref("x")).has_value());
    EXPECT_LT(tree.calls, 200);
}

TEST(CodePoints, DecodesUtf8AndReplacesWhatIsNot) {
    EXPECT_EQ(code_points("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), (std::vector<char32_t>{U'a', U'é', U'€', U'😀'}));
    EXPECT_EQ(code_points("\xFF"
                          "b"),
              (std::vector<char32_t>{0xFFFD, U'b'}));
    EXPECT_EQ(code_points("\xE2\x82"), (std::vector<char32_t>{0xFFFD, 0xFFFD}));
}

}  // namespace
}  // namespace penwick::platform::atspi
