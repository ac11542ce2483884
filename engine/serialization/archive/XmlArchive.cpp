#include "engine/serialization/archive/XmlArchive.h"

#include <boost/math/special_functions/nonfinite_num_facets.hpp>
#include <sstream>
#include <stdexcept>

namespace Ombrix {

namespace {

constexpr char kClosingTag[] = "</boost_serialization>";
constexpr int kMaxNesting = 200;

thread_local int tNesting = 0;

/// Independent of the user's locale, and able to read back the infinities and NaNs that it writes.
std::locale archiveLocale() {
    const std::locale writing(std::locale::classic(), new boost::math::nonfinite_num_put<char>);
    return {writing, new boost::math::nonfinite_num_get<char>};
}

}  // namespace

std::string writeXmlArchive(const std::function<void(XmlWriter&)>& writeItems) {
    std::ostringstream stream;
    stream.imbue(archiveLocale());
    {
        XmlWriter archive(stream);  // Its destructor writes the closing tag.
        writeItems(archive);
    }
    if (!stream) throw std::runtime_error("The archive could not be written");
    return stream.str();
}

void readXmlArchive(const std::string& text, const std::function<void(XmlReader&)>& readItems) {
    // The reader's destructor looks for one more tag, and ends the process if the text runs out first. A text that is
    // cut short may spend one of these on its last item.
    std::istringstream stream(text + kClosingTag + kClosingTag);
    stream.imbue(archiveLocale());
    XmlReader archive(stream);
    readItems(archive);
}

bool isCompleteXmlArchive(const std::string& text) {
    const std::size_t tag = text.rfind(kClosingTag);
    return tag != std::string::npos && text.find_first_not_of(" \t\r\n", tag + sizeof(kClosingTag) - 1) == std::string::npos;
}

void throwDamagedArchive(const std::string& what) { throw std::runtime_error("Damaged archive: " + what); }

NestingGuard::NestingGuard() {
    if (tNesting == kMaxNesting) throwDamagedArchive("records are nested too deeply");
    ++tNesting;
}

NestingGuard::~NestingGuard() { --tNesting; }

}  // namespace Ombrix
