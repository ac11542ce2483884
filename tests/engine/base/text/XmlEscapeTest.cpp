/*
 * Pins how text is escaped for XML and read back, treating it as single bytes and leaving what
 * cannot be decoded as it stands.
 */
#include "engine/base/text/XmlEscape.h"

#include <gtest/gtest.h>

namespace Ombrix::Test {
namespace {

TEST(XmlEscape, EscapesMarkupAndControlBytesAndEveryByteComesBack) {
    EXPECT_EQ(escapeXML("\x01<>&'\"\x1F\x7F\x9F\xA0"), "&#x1;&lt;&gt;&amp;&apos;&quot;&#x1F;&#x7F;&#x9F;\xA0");

    // The prefix already looks escaped, so its ampersands must be escaped again to come back as
    // text. Byte 0 is included too; as unescapeXML keeps &#0; unchanged, it can come back only if
    // it was not written as such a number.
    std::string everyByte = "&lt;&#65;";
    for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
    EXPECT_EQ(unescapeXML(escapeXML(everyByte)), everyByte);
}

TEST(XmlEscape, KeepsUnknownEntitiesAndBadNumbersAndReadsOnPastThem) {
    // 256 stays because it does not fit in a byte. After the unfinished &#12 the next semicolon
    // belongs to the following entity, so reading must resume before that entity rather than
    // behind its semicolon.
    const std::pair<const char*, const char*> cases[] = {{"&#65;&#x42;&#X43;", "ABC"},
                                                         {"&nbsp;&lt;&", "&nbsp;<&"},
                                                         {"&lt;&#256;&lt;", "<&#256;<"},
                                                         {"&#6z;&lt;", "&#6z;<"},
                                                         {"&#;&lt;", "&#;<"},
                                                         {"&#x;", "&#x;"},
                                                         {"&#-1;", "&#-1;"},
                                                         {"&#12 &amp; &#65;", "&#12 & A"},
                                                         {"&lt;&#", "<&#"},
                                                         {"a&#0;&#x00;&lt;", "a&#0;&#x00;<"}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(unescapeXML(text), expected) << text;
}

}  // namespace
}  // namespace Ombrix::Test
