#pragma once

#include <functional>
#include <string>

namespace boost::archive {
class xml_iarchive;
class xml_oarchive;
}  // namespace boost::archive

namespace Ombrix {

class ProjectSerialization;

/// The text of a project file. With `writeGui`, which appends the GUI's section, it counts as written by the GUI.
std::string writeProjectArchive(const ProjectSerialization& project,
                                const std::function<void(boost::archive::xml_oarchive&)>& writeGui = {});

/// Reads the text of a project file into `project`, calls `restore`, then `readGui` if the GUI wrote the file.
/// Throws on a text that is damaged or cut short, in which case `restore` is not called.
void readProjectArchive(const std::string& text, ProjectSerialization& project, const std::function<void()>& restore = {},
                        const std::function<void(boost::archive::xml_iarchive&)>& readGui = {});

}  // namespace Ombrix
