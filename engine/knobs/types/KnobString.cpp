/*
 * Names the text parameter, turns it into a label, and tells whether its markup holds any visible
 * text.
 */
#include "engine/knobs/types/KnobString.h"

#include <string_view>

namespace Ombrix {

namespace {

void eraseProgramData(std::string& text) {
    constexpr std::string_view kOpen = "<Ombrix>";
    constexpr std::string_view kClose = "</Ombrix>";
    const size_t start = text.find(kOpen);
    // Without an opening tag `start` is npos, so this search fails as well and nothing is erased.
    const size_t end = text.find(kClose, start);
    if (end != std::string::npos) text.erase(start, end + kClose.size() - start);
}

}  // namespace

const std::string& KnobString::typeNameStatic() {
    static const std::string name = "String";
    return name;
}

void KnobString::setAsLabel() {
    setAnimationEnabled(false);
    _isLabel = true;
}

bool KnobString::hasContentWithoutHtmlTags() const {
    std::string text = getValue();
    eraseProgramData(text);
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '<') return true;
        // Jumps to the closing bracket, which the loop's increment then steps over. "<b></b>"
        // leaves nothing, but "<b> </b>" has content, since a space counts; so does a tag that
        // never closes.
        at = text.find('>', at);
        if (at == std::string::npos) return true;
    }
    return false;
}

}  // namespace Ombrix
