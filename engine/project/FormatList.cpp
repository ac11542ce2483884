/*
 * Keeps a list of formats and the options of a choice in the same order, so that an option's index
 * finds its format. attach() must come first: it stores the choice, and the count of built-in
 * formats at which setAdditional() and additional() split the list. selected() trusts the index
 * only when the option's id agrees with the format found there.
 */
#include "engine/project/FormatList.h"

#include <cmath>

#include "engine/knobs/types/KnobChoice.h"
#include "engine/project/FormatLabel.h"

namespace Ombrix {

namespace {

ChoiceOption menuEntry(const Format& format) {
    const std::string label = makeFormatLabel(format);
    return format.getName().empty() ? ChoiceOption(label, "", "") : ChoiceOption(format.getName(), label, "");
}

bool isUsable(const Format& format) {
    const double par = format.getPixelAspectRatio();
    // A NaN ratio equals nothing, itself included, so add() would list such a format anew on each
    // call if it passed here.
    return format.x1 < format.x2 && format.y1 < format.y2 && std::isfinite(par) && par > 0;
}

// Must mirror the ids that menuEntry() gives: the bare name, or the whole label when there is no
// name.
bool isListedAs(const Format& format, const std::string& optionID) {
    return optionID == (format.getName().empty() ? makeFormatLabel(format) : format.getName());
}

}  // namespace

void FormatList::attach(const KnobChoicePtr& choice, const std::vector<Format>& builtIn) {
    {
        const std::lock_guard lock(_mutex);
        _choice = choice;
        _formats = builtIn;
        _builtInCount = builtIn.size();
    }
    setAdditional({});

    int defaultIndex = 0;
    for (std::size_t i = 0; i < builtIn.size(); ++i) {
        const Format& format = builtIn[i];
        if (format.width() == 1920 && format.height() == 1080 && format.getPixelAspectRatio() == 1) defaultIndex = i;
    }
    choice->setDefaultValue(defaultIndex);
}

void FormatList::setAdditional(const std::list<Format>& formats) {
    const std::lock_guard lock(_mutex);
    // Cuts off the earlier additions: with 10 built in and 3 added, 13 entries shrink to 10 before
    // the new ones follow.
    _formats.resize(_builtInCount);
    _formats.insert(_formats.end(), formats.begin(), formats.end());

    std::vector<ChoiceOption> entries;
    for (const Format& format : _formats) entries.push_back(menuEntry(format));
    _choice->populateChoices(entries);
}

std::list<Format> FormatList::additional() const {
    const std::lock_guard lock(_mutex);
    return {_formats.begin() + _builtInCount, _formats.end()};
}

std::optional<FormatList::Position> FormatList::add(const Format& format) {
    if (!isUsable(format)) return std::nullopt;
    const std::lock_guard lock(_mutex);
    // Names play no part in the search, so a format already listed under another name is found and
    // not added again.
    if (const auto index = indexOf(format, format.getPixelAspectRatio())) return Position{*index, false};

    const int index = _formats.size();
    _formats.push_back(format);
    _choice->appendChoice(menuEntry(format));
    return Position{index, true};
}

std::optional<Format> FormatList::at(int index) const {
    const std::lock_guard lock(_mutex);
    if (index < 0 || index >= static_cast<int>(_formats.size())) return std::nullopt;
    return _formats[index];
}

std::string FormatList::nameOf(const RectI& rect, double par) const {
    const std::lock_guard lock(_mutex);
    const auto index = indexOf(rect, par);
    return index ? _formats[*index].getName() : std::string();
}

Format FormatList::selected() const {
    const std::optional<Format> listed = at(_choice->getValue());
    const ChoiceOption entry = _choice->getActiveEntry();
    if (listed && isListedAs(*listed, entry.id)) return *listed;

    // The selection names a format that the list does not hold: its text is all that is known of it.
    const std::optional<Format> described = parseFormatLabel(entry.label.empty() ? entry.id : entry.label);
    // A text such as "0x1080" gives an empty rectangle and is refused; the format at the index
    // comes next, and a default Format last.
    return described && isUsable(*described) ? *described : listed.value_or(Format());
}

std::optional<int> FormatList::indexOf(const RectI& rect, double par) const {
    for (std::size_t i = 0; i < _formats.size(); ++i) {
        if (static_cast<const RectI&>(_formats[i]) == rect && _formats[i].getPixelAspectRatio() == par) return i;
    }
    return std::nullopt;
}

}  // namespace Ombrix
