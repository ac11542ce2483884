#include "plugins/pelkan/Plugins.h"

namespace pelkan {

const std::vector<std::string>& imageExtensions() {
    static const std::vector<std::string> list = {"exr", "png", "jpg", "jpeg", "tif", "tiff", "dpx", "pfm"};
    return list;
}

const std::vector<std::string>& movieExtensions() {
    static const std::vector<std::string> list = {"mov", "mp4"};
    return list;
}

}  // namespace pelkan

std::vector<std::unique_ptr<fx::PluginFactory>> fx::makePluginFactories() {
    std::vector<std::unique_ptr<PluginFactory>> list;
    list.push_back(pelkan::makeImageReaderFactory());
    list.push_back(pelkan::makeImageWriterFactory());
    list.push_back(pelkan::makeMovieReaderFactory());
    list.push_back(pelkan::makeMovieWriterFactory());
    return list;
}
