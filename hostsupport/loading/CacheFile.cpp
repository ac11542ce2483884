// Reading and writing the plug-in cache file.

#include <expat.h>

#include <algorithm>
#include <istream>

#include "hostsupport/loading/CacheXml.h"
#include "hostsupport/loading/PluginCache.h"
#include "hostsupport/property/NumberText.h"

namespace OFX::Host {
namespace {

using APICache::attributeText, APICache::xmlAttribute, APICache::XmlAttributes;
using Binaries = std::vector<std::unique_ptr<PluginBinary>>;

/// Rebuilds the binaries of a cache file. Each joins the list only once its bundle has been read to the end.
class CacheReader {
public:
    CacheReader(const PluginCache& cache, const std::string& version, Binaries& binaries)
        : _cache(cache), _version(version), _binaries(binaries) {
        if (!_parser) throw std::runtime_error("Error creating XML parser");
        XML_SetUserData(_parser.get(), this);
        XML_SetElementHandler(_parser.get(), forward<&CacheReader::beginElement>, forward<&CacheReader::endElement>);
        XML_SetCharacterDataHandler(_parser.get(), forward<&CacheReader::characters>);
    }

    ~CacheReader() { endPlugin(); }

    /// False when the file is of another version or repeats a binary, and so must be written again.
    bool read(std::istream& is) {
        char block[4096];
        for (bool first = true, last = false; !last && !_otherVersion; first = false) {
            is.read(block, sizeof block);
            last = is.eof();
            if (is.fail() && !last) throw std::runtime_error("Error reading cache stream");
            if (first && is.gcount() == 0) break;
            parse(block, static_cast<int>(is.gcount()), last);
        }
        return !_otherVersion && !_duplicates;
    }

private:
    /// An expat handler. Exceptions are carried around the parser, which is C.
    template <auto Member, class... Arguments>
    static void forward(void* userData, Arguments... arguments) {
        auto& reader = *static_cast<CacheReader*>(userData);
        if (reader._error || reader._otherVersion) return;
        try {
            (reader.*Member)(arguments...);
        } catch (...) {
            reader._error = std::current_exception();
        }
    }

    void parse(const char* block, int size, bool last) {
        XML_Parser parser = _parser.get();
        const XML_Status status = XML_Parse(parser, block, size, last);
        if (_error) std::rethrow_exception(_error);
        if (status == XML_STATUS_ERROR && !_otherVersion) {
            throw std::runtime_error("XML parsing error at line " + std::to_string(XML_GetCurrentLineNumber(parser)) +
                                     ":" + std::to_string(XML_GetCurrentColumnNumber(parser)) + ": " +
                                     XML_ErrorString(XML_GetErrorCode(parser)));
        }
    }

    void beginElement(const char* element, const char** pairs) {
        const std::string name = element;
        XmlAttributes attributes;
        for (; *pairs; pairs += 2) attributes[pairs[0]] = pairs[1];

        if (name == "cache") {
            _otherVersion = attributeText(attributes, "version") != _version;
        } else if (name == "binary") {
            beginBinary(attributes);
        } else if (name == "plugin" && _binary && !_binary->hasBinaryChanged()) {
            beginPlugin(attributes);
        } else if (_plugin) {
            _plugin->getApiHandler().xmlElementBegin(name, attributes);
        }
    }

    void characters(const char* text, int length) {
        if (_plugin) _plugin->getApiHandler().xmlCharacterHandler(std::string(text, length));
    }

    void endElement(const char* element) {
        const std::string name = element;
        if (name == "plugin") {
            endPlugin();
        } else if (name == "bundle") {
            endPlugin();
            if (_binary && isKnown(_binary->getFilePath())) {
                // A second record of one binary would register its plug-ins twice.
                _binary.reset();
                _duplicates = true;
            }
            if (_binary) _binaries.push_back(std::move(_binary));
        } else if (_plugin) {
            _plugin->getApiHandler().xmlElementEnd(name);
        }
    }

    bool isKnown(const std::string& path) const {
        return std::any_of(_binaries.begin(), _binaries.end(),
                           [&](const auto& binary) { return binary->getFilePath() == path; });
    }

    void beginBinary(const XmlAttributes& attributes) {
        endPlugin();
        const auto number = [&](const char* name) { return leadingNumber<int64_t>(attributeText(attributes, name)); };
        _binary =
            std::make_unique<PluginBinary>(attributeText(attributes, "path"), attributeText(attributes, "bundle_path"),
                                           number("mtime"), number("size"));
    }

    void beginPlugin(const XmlAttributes& attributes) {
        endPlugin();
        const auto number = [&](const char* name) { return leadingNumber<int>(attributeText(attributes, name)); };
        const PluginDesc identity(attributeText(attributes, "api"), number("api_version"),
                                  attributeText(attributes, "name"), number("major_version"), number("minor_version"));
        if (auto* handler = _cache.findApiHandler(identity.getPluginApi(), identity.getApiVersion())) {
            _plugin = &_binary->addPlugin(handler->newPlugin(_binary.get(), number("index"), identity));
            handler->beginXmlParsing(_plugin);
        }
    }

    void endPlugin() {
        if (_plugin) _plugin->getApiHandler().endXmlParsing();
        _plugin = nullptr;
    }

    const PluginCache& _cache;
    const std::string& _version;
    Binaries& _binaries;
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> _parser{XML_ParserCreate(nullptr), XML_ParserFree};
    std::unique_ptr<PluginBinary> _binary;
    Plugin* _plugin = nullptr;
    bool _otherVersion = false;
    bool _duplicates = false;
    std::exception_ptr _error;
};

void writePlugin(std::ostream& os, Plugin& plugin) {
    os << "  <plugin " << xmlAttribute("name", plugin.getRawIdentifier()) << xmlAttribute("index", plugin.getIndex())
       << xmlAttribute("api", plugin.getPluginApi()) << xmlAttribute("api_version", plugin.getApiVersion())
       << xmlAttribute("major_version", plugin.getVersionMajor())
       << xmlAttribute("minor_version", plugin.getVersionMinor()) << ">\n";
    os << "    <apiproperties>\n";
    plugin.getApiHandler().saveXML(&plugin, os);
    os << "    </apiproperties>\n";
    os << "  </plugin>\n";
}

void writeBundle(std::ostream& os, const PluginBinary& record) {
    os << "<bundle>\n";
    os << "  <binary " << xmlAttribute("static_bin", "0") << xmlAttribute("bundle_path", record.getBundlePath())
       << xmlAttribute("path", record.getFilePath()) << xmlAttribute("mtime", record.getBinary().getTime())
       << xmlAttribute("size", record.getBinary().getSize()) << "/>\n";
    for (const auto& plugin : record.getPlugins()) writePlugin(os, *plugin);
    os << "</bundle>\n";
}

}  // namespace

void PluginCache::readCache(std::istream& is) {
    try {
        if (!CacheReader(*this, _cacheVersion, _binaries).read(is)) _modified = true;
    } catch (...) {
        _modified = true;
        throw;
    }
}

void PluginCache::writePluginCache(std::ostream& os) const {
    os << "<cache version=\"" << _cacheVersion << "\">\n";
    for (const auto& binary : _binaries) writeBundle(os, *binary);
    os << "</cache>\n";
}

}  // namespace OFX::Host
