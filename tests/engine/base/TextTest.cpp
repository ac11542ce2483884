/*
 * Feeds short strings to the text helpers and compares the exact output: UTF-8 checks and
 * conversion, path cleaning, plain text to rich text or Markdown, and Markdown to HTML. Tables of
 * input and expected output pin down edge cases such as malformed bytes, empty input and paths
 * that climb above their start.
 */
#include <gmock/gmock.h>

#include <QString>

#include "engine/base/text/Markdown.h"
#include "engine/base/text/PlainText.h"
#include "engine/base/text/StrUtils.h"

namespace Ombrix {
namespace {

using testing::HasSubstr;

TEST(StrUtils, RecognisesAndConvertsUtf8) {
    // Control characters are refused although they are valid UTF-8; only some, such as the tab
    // below, are accepted. The others are an overlong form, a surrogate, a value above U+10FFFF, a
    // sequence cut short and a lone continuation byte.
    for (const char* bad : {"\x7F", "\x01", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"}) {
        EXPECT_FALSE(StrUtils::is_utf8(bad)) << testing::PrintToString(bad);
    }
    EXPECT_TRUE(StrUtils::is_utf8("a\té€😀"));
    // The z is missing from the result: everything from the first invalid unit on is dropped, in
    // both directions.
    EXPECT_EQ(StrUtils::utf8_to_utf16("aé€😀\xFFz"), L"aé€😀");
    EXPECT_EQ(StrUtils::utf16_to_utf8(L"aé€😀\xD800z"), "aé€😀");
}

TEST(StrUtils, CleansPaths) {
    // A .. removes the folder before it, and those that climb above a relative start are kept, as
    // in ../b. Two cases are special: a/.. and /.. come back unchanged, while /a/.. becomes the
    // root.
    const std::pair<const char*, const char*> cases[] = {
        {"x/./y/.//z", "x/y/z"}, {"./a", "a"},       {"a/../b", "b"},
        {"/a/b/../../c", "/c"},  {"a/b/..", "a"},    {"/a/..", "/"},
        {"a/..", "a/.."},        {"/..", "/.."},     {"a/../../b", "../b"},
        {"./../a", "../a"},      {"/tmp//", "/tmp"}, {"//", "/"},
        {"../../a", "../../a"},  {"./", "."},        {"", ""}};
    for (const auto& [path, clean] : cases) EXPECT_EQ(StrUtils::cleanPath(path), clean) << path;
}

TEST(StrUtils, EndsAPathWithOneSeparator) {
    // A separator is added only where the last character isn't one already. Empty text therefore
    // becomes the root, and a double separator isn't reduced.
    const std::pair<const char*, const char*> cases[] = {
        {"", "/"}, {"/", "/"}, {"/tmp/cache", "/tmp/cache/"}, {"/tmp/cache/", "/tmp/cache/"}, {"a//", "a//"}};
    for (const auto& [path, expected] : cases) {
        QString text = QString::fromUtf8(path);
        StrUtils::ensureLastPathSeparator(text);
        EXPECT_EQ(text.toStdString(), expected) << path;
    }
}

TEST(PlainText, BecomesRichText) {
    const auto convert = [](const char* text, WhiteSpaceMode mode = eWhiteSpaceNormal) {
        // Makes non-breaking spaces visible as ~ in the expected strings.
        return convertFromPlainText(text, mode).replace(QChar::Nbsp, '~').toStdString();
    };
    // One newline breaks the line and an empty line starts a paragraph. In normal mode only the
    // spaces that begin a line become non-breaking.
    EXPECT_EQ(convert("a<b&\n  x  y\n\nz"), "<p>a&lt;b&amp;<br>\n~~x  y</p>\n<p>z</p>");
    EXPECT_EQ(convert("\n\n\n"), "<p></p>\n<br>\n<p>");
    EXPECT_EQ(convert("a\n"), "<p>a<br>\n");
    // In this mode the single space between x and y is protected too, and the tabs are expanded.
    EXPECT_EQ(convert("\t\tx y", eWhiteSpacePre), "<p>" + std::string(15, '~') + "x~y</p>");
}

TEST(PlainText, BecomesMarkdown) {
    const auto convert = [](const char* text, bool htmlAllowed, bool inCell) {
        return convertFromPlainTextToMarkdown(text, htmlAllowed, inCell).toStdString();
    };
    // Outside a cell a newline is doubled, because Markdown would join the two lines, and the pipe
    // can stay.
    EXPECT_EQ(convert("a.*<&|\nb", false, false), "a\\.\\*&lt;&|\n\nb");
    // Inside a cell a raw pipe or newline would end the cell or the row, so both are replaced.
    // White space at the ends is trimmed.
    EXPECT_EQ(convert(" a|\nb\n", true, true), "a&#124;<br />b");
    EXPECT_EQ(convert("a\nb", false, true), ". a\\\n. b");
    // A blank cell still gets content.
    EXPECT_EQ(convert(" ", false, true), "&nbsp;");
}

TEST(Markdown, RendersANodePageWithCollapsibleTables) {
    const QString page = "## Controls\n\nName | Use\n--- | ---\né | ~~old~~\n\n|html::a||rst::b|  \n#no heading\n";
    const std::string html = Markdown::fixNodeHTML(Markdown::convert2html(page)).toStdString();
    EXPECT_THAT(html, HasSubstr("href=\"#\">+/-</a>)</span></h2>\n\n<table class=\"controlTable\">"));
    EXPECT_THAT(html, HasSubstr("<td>é</td>\n<td><del>old</del></td>"));
    // Of the alternatives for html and rst only the first remains. The two spaces at the end of
    // its line make the line break, and a # without a space after it opens no heading.
    EXPECT_THAT(html, HasSubstr("<p>|html::a|<br />\n#no heading</p>"));
    EXPECT_TRUE(Markdown::convert2html({}).isEmpty());
}

TEST(Markdown, AnchorsThePreferencesHeadings) {
    // The anchor is the heading in lower case with a hyphen for the space.
    EXPECT_EQ(Markdown::fixSettingsHTML("<h2>Node Graph</h2>\n<p>a</p>\n").toStdString(),
              "<h2 id=\"node-graph\">Node Graph</h2><p>a</p>");
}

}  // namespace
}  // namespace Ombrix
