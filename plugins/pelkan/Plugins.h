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

/// What every file reader and writer of the bundle declares: float images, fully thread-safe renders, no frame
/// threading by the host or multi-resolution, `context` (and the general one), and the file types with the
/// evaluation by which the host ranks plug-ins for them.
void describeFilePlugin(fx::EffectDescriptor& desc, const std::string& label, const char* grouping,
                        const char* context, const std::vector<std::string>& extensions, double evaluation,
                        bool supportsTiles);

std::unique_ptr<fx::PluginFactory> makeImageReaderFactory();
std::unique_ptr<fx::PluginFactory> makeImageWriterFactory();
std::unique_ptr<fx::PluginFactory> makeMovieReaderFactory();
std::unique_ptr<fx::PluginFactory> makeMovieWriterFactory();

}  // namespace pelkan
