/*
 * Puts messages and questions to the user, in a dialog when there is a window and on the standard
 * streams otherwise. The public overloads forward to one template for each kind of message, which
 * prepares both the text to print and a lambda that opens the dialog. showOrPrint() then uses
 * exactly one of the two. On the printing path a question is answered yes and `stopAsking` is left
 * as the caller set it.
 */
#include "engine/app/Dialogs.h"

#include <iostream>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Version.h"
#include "engine/python/PythonGILLocker.h"

namespace Ombrix::Dialogs {

namespace {

/// Shows a dialog through `show` on the top-level window, and prints `text` when there is none.
template <typename Show>
void showOrPrint(std::ostream& stream, const std::string& text, const Show& show) {
    if (appPTR) appPTR->hideSplashScreen();
    // Null in three cases, which all print: no manager yet, a background run, or a GUI that has no
    // top-level instance so far.
    const AppInstancePtr window = appPTR && !appPTR->isBackground() ? appPTR->getTopLevelInstance() : nullptr;
    if (window) {
        // Named so that it lasts until show() returns; other threads can run Python while the
        // dialog waits.
        const PythonGILReleaser whileUserReads;
        show(*window);
    } else {
        // The flush brings the text out at once, even when the stream is redirected to a file or
        // pipe.
        stream << text + '\n' << std::flush;
    }
}

// `stopAsking` is one pointer, or nothing.

template <typename... Flag>
void error(const std::string& title, const std::string& message, bool useHtml, Flag... stopAsking) {
    // The pack comes last in the parameter list so that it can be deduced, but the instance's
    // dialog takes the pointer before `useHtml`, hence the changed order. Capturing by reference
    // works because the lambda runs before showOrPrint() returns.
    showOrPrint(std::cerr, "ERROR: " + title + ": " + message,
                [&](const AppInstance& app) { app.errorDialog(title, message, stopAsking..., useHtml); });
}

template <typename... Flag>
void warning(const std::string& title, const std::string& message, bool useHtml, Flag... stopAsking) {
    showOrPrint(std::cerr, "WARNING: " + title + ": " + message,
                [&](const AppInstance& app) { app.warningDialog(title, message, stopAsking..., useHtml); });
}

template <typename... Flag>
void information(const std::string& title, const std::string& message, bool useHtml, Flag... stopAsking) {
    // Title "Render" and message "Done" print "INFO: Render:Done", on standard output, unlike
    // errors and warnings.
    showOrPrint(std::cout, "INFO: " + title + ':' + message,
                [&](const AppInstance& app) { app.informationDialog(title, message, stopAsking..., useHtml); });
}

template <typename... Options>
StandardButtonEnum question(const std::string& title, const std::string& message, Options... options) {
    // Only the lambda overwrites this, so without a window the answer is yes whatever `buttons`
    // and `defaultButton` say.
    StandardButtonEnum answer = eStandardButtonYes;
    showOrPrint(std::cout, "QUESTION ASKED: " + title + ':' + message + '\n' + kApplicationName + " answered yes.",
                [&](const AppInstance& app) { answer = app.questionDialog(title, message, options...); });
    return answer;
}

}  // namespace

void errorDialog(const std::string& title, const std::string& message, bool useHtml) {
    error(title, message, useHtml);
}

void errorDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml) {
    error(title, message, useHtml, stopAsking);
}

void warningDialog(const std::string& title, const std::string& message, bool useHtml) {
    warning(title, message, useHtml);
}

void warningDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml) {
    warning(title, message, useHtml, stopAsking);
}

void informationDialog(const std::string& title, const std::string& message, bool useHtml) {
    information(title, message, useHtml);
}

void informationDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml) {
    information(title, message, useHtml, stopAsking);
}

StandardButtonEnum questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                  StandardButtons buttons, StandardButtonEnum defaultButton) {
    return question(title, message, useHtml, buttons, defaultButton);
}

StandardButtonEnum questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                  StandardButtons buttons, StandardButtonEnum defaultButton, bool* stopAsking) {
    // Here `stopAsking` already stands last, so the options pass through in their own order.
    return question(title, message, useHtml, buttons, defaultButton, stopAsking);
}

}  // namespace Ombrix::Dialogs
