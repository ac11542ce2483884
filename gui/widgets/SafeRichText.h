#pragma once

#include <QString>

namespace Ombrix {

/// Rich text from outside the program (a plug-in's help or labels, a project's texts), made safe to show: its images
/// are only the program's own resources, its links only web and mail addresses, and showing it reads no file. Text
/// that holds nothing else comes back unchanged.
/// Text whose markup nests deeper than any text needs comes back as its plain text, marked up to show as written.
QString safeRichText(const QString& text);

/// Whether the markup holds more open elements at once than any text needs, or tables nested deeper: laid out as rich
/// text, such a text, which a project file or a plug-in may hold, would hold up the program for minutes or overflow
/// the stack.
bool markupNestsTooDeep(const QString& markup);

}  // namespace Ombrix
