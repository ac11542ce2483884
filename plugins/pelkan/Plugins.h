// The plug-ins of the bundle, and what they share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugins/support/ImageEffect.h"

namespace pelkan {

/// The file types of the image reader and writer, lower case.
const std::vector<std::string>& imageExtensions();
const std::vector<std::string>& movieExtensions();

std::unique_ptr<fx::PluginFactory> makeImageReaderFactory();
std::unique_ptr<fx::PluginFactory> makeImageWriterFactory();
std::unique_ptr<fx::PluginFactory> makeMovieReaderFactory();
std::unique_ptr<fx::PluginFactory> makeMovieWriterFactory();

}  // namespace pelkan
