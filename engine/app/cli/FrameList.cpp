#include "engine/app/cli/FrameList.h"

#include <QStringList>
#include <optional>

namespace Ombrix {

namespace {

bool readInt(const QString& text, int* value) {
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}

std::optional<FrameRange> parseRange(const QString& text) {
    if (int frame = 0; readInt(text, &frame)) return FrameRange{frame, frame};

    // Either end may be negative: the separator is the first "-" after a readable first frame, so "-5--1" is
    // the range from -5 to -1.
    FrameRange range;
    int separator = text.indexOf('-', 1);
    while (separator > 0 && !readInt(text.left(separator), &range.first)) separator = text.indexOf('-', separator + 1);
    if (separator < 0) return {};
    const QString rest = text.mid(separator + 1);
    if (!readInt(rest.section(':', 0, 0), &range.last)) return {};
    if (rest.contains(':') && !readInt(rest.section(':', 1), &range.step)) return {};
    return range;
}

}  // namespace

std::list<FrameRange> parseFrameList(const QString& text) {
    std::list<FrameRange> ranges;
    for (const QString& part : text.split(',')) {
        if (const auto range = parseRange(part)) ranges.push_back(*range);
    }
    return ranges;
}

}  // namespace Ombrix
