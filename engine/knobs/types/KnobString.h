#pragma once

#include <string>

#include "engine/knobs/types/AnimatingKnobStringHelper.h"

namespace Ombrix {

/// Text.
class KnobString : public AnimatingKnobStringHelper {
public:
    using AnimatingKnobStringHelper::AnimatingKnobStringHelper;

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }
    bool supportsInViewerContext() const override { return !_multiLine; }

    void setAsMultiLine() { _multiLine = true; }
    bool isMultiLine() const { return _multiLine; }

    void setUsesRichText(bool richText) { _richText = richText; }
    bool usesRichText() const { return _richText; }

    /// The text is HTML that the program makes.
    void setAsCustomHtmlText(bool customHtml) { _customHtmlText = customHtml; }
    bool isCustomHtmlText() const { return _customHtmlText; }

    /// A read-only label, which cannot be animated.
    void setAsLabel();
    bool isLabel() const { return _isLabel; }

    /// The text is a plug-in's own data.
    void setAsCustom() { _isCustom = true; }
    bool isCustom() const { return _isCustom; }

    /// Whether any text is left outside the tags and the program's own <Ombrix> element.
    bool hasContentWithoutHtmlTags() const;

private:
    bool _multiLine = false;
    bool _richText = false;
    bool _customHtmlText = false;
    bool _isLabel = false;
    bool _isCustom = false;
};

}  // namespace Ombrix
