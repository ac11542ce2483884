#pragma once

#include <QString>

namespace Ombrix {

/// Rich text from outside the program (a plug-in's help or labels, a project's texts), made safe to show: its images
/// are only the program's own resources, its links only web and mail addresses, and showing it reads no file. Text
/// that holds nothing else comes back unchanged.
QString safeRichText(const QString& text);

}  // namespace Ombrix
