#pragma once

#include <string>

#include "engine/base/Enums.h"

namespace Ombrix {

/// StandardButtonEnum values joined with `|`.
using StandardButtons = int;

/// Modal dialogs on the top-level window; any thread, and the caller waits. Without a window, errors and warnings go
/// to standard error, the rest to standard output, and every question is answered Yes. The forms with `stopAsking`
/// offer a box that stops further showings.
namespace Dialogs {

void errorDialog(const std::string& title, const std::string& message, bool useHtml = false);
void errorDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml = false);

void warningDialog(const std::string& title, const std::string& message, bool useHtml = false);
void warningDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml = false);

void informationDialog(const std::string& title, const std::string& message, bool useHtml = false);
void informationDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml = false);

StandardButtonEnum questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                  StandardButtons buttons = eStandardButtonYes | eStandardButtonNo,
                                  StandardButtonEnum defaultButton = eStandardButtonNoButton);
StandardButtonEnum questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                  StandardButtons buttons, StandardButtonEnum defaultButton, bool* stopAsking);

}  // namespace Dialogs
}  // namespace Ombrix
