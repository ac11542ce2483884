# Brings the generated wrappers in DIRECTORY to the module's calling rules, where the generator's own differ:
# - keyword arguments count toward a method's largest number of arguments, and a keyword that the method does not
#   name is ignored rather than refused;
# - an attribute setter whose conversion fails (an int out of range) raises that error and leaves the field as it was,
#   and one (or a hash) on an object that is gone raises the validity error, rather than report success with an error
#   pending;
# - != answers the negation of ==, and an order comparison that a type does not define raises NotImplementedError
#   "operator not implemented.";
# - an integer argument out of the range of its C++ type raises an OverflowError that names the method, rather than
#   one with no text;
# - the rectangles are named at the top of the module ("OmbrixEngine.RectD"), in their type names, error texts and
#   signatures, though the namespace of the engine's enumerations still holds them under their former name.
# Fails when the generator's code has another shape than these rules expect, so that a new generator is looked at.
file(GLOB sources ${DIRECTORY}/*_wrapper.cpp)
set(left "")
set(done "")
foreach(source ${sources})
    file(READ ${source} text)
    set(patched "${text}")

    # Only methods that take keywords check their count themselves.
    string(REGEX REPLACE "if \\(numArgs > ([0-9]+)\\) {(\n +static PyObject \\*const too_many)"
        "if (numArgs + (kwds ? PyDict_Size(kwds) : 0) > \\1) {\\2" patched "${patched}")
    string(REGEX REPLACE
        "\n +if \\(PyDict_Size\\(kwds_dup\\) > 0\\) {\n +errInfo = kwds_dup\\.release\\(\\);\n +goto [A-Za-z0-9_]+;\n +} else {\n +Py_DECREF\\(kwds_dup\\);\n +}"
        "" patched "${patched}")
    string(REGEX REPLACE "\n +if \\(kwds\\) {\n +errInfo = kwds;\n +Py_INCREF\\(errInfo\\);\n +goto [A-Za-z0-9_]+;\n +}" ""
        patched "${patched}")
    string(REGEX REPLACE
        "(_set_[A-Za-z0-9_]+\\(PyObject \\*self, PyObject \\*pyIn, void \\*\\)\n{\n +if \\(!Shiboken::Object::isValid\\(self\\)\\)\n +return) 0;"
        "\\1 -1;" patched "${patched}")
    string(REGEX REPLACE "\n    ([^\n&]+)& cppOut_ptr = cppSelf->([A-Za-z0-9_]+);\n    pythonToCpp\\(pyIn, &cppOut_ptr\\);"
        "\n    \\1 cppOut_local = cppSelf->\\2;\n    pythonToCpp(pyIn, &cppOut_local);\n    cppSelf->\\2 = cppOut_local;"
        patched "${patched}")
    string(REGEX REPLACE "(\n    pythonToCpp\\(pyIn, &cppOut_local\\);)(\n    cppSelf->)"
        "\\1\n    if (PyErr_Occurred())\n        return -1;\\2" patched "${patched}")

    string(REGEX REPLACE "(_HashFunc\\(PyObject \\*self\\) {\n +if \\(!Shiboken::Object::isValid\\(self\\)\\)\n +return) {};"
        "\\1 -1;" patched "${patched}")
    # != is the negation of ==, and the order comparisons that a type does not define raise, rather than fall back on
    # the identity of the objects.
    string(REGEX REPLACE
        "(\n +)return FallbackRichCompare\\(self, pyArg, op\\);(\n +goto Sbk_([A-Za-z0-9_]+)_RichComparison_TypeError;)"
        "\\1if (op == Py_NE) {\\1    PyObject *equal = Sbk_\\3_richcompare(self, pyArg, Py_EQ);\\1    const int isEqual = equal ? PyObject_IsTrue(equal) : -1;\\1    Py_XDECREF(equal);\\1    return isEqual < 0 ? nullptr : PyBool_FromLong(!isEqual);\\1}\\2"
        patched "${patched}")

    # Methods and constructors end on one of three checks of the pending error. The declaration comes with the
    # module's header, with a name for the few methods that have none of their own (and take no integer).
    string(REGEX REPLACE "(\n    if \\(PyErr_Occurred\\(\\)( \\|\\| !pyResult)?\\) {\n(        Py_XDECREF\\(pyResult\\);\n)?)(        return {};)"
        "\\1        Ombrix::Bindings::nameOverflow(fullName);\n\\4" patched "${patched}")
    string(REGEX REPLACE "(\n    if \\(PyErr_Occurred\\(\\) \\|\\| !Shiboken::Object::setCppPointer[^\n]*\n)(        delete cptr;)"
        "\\1        Ombrix::Bindings::nameOverflow(fullName);\n\\2" patched "${patched}")
    string(REPLACE "#include \"ombrixengine_python.h\"\n"
        "#include \"ombrixengine_python.h\"\nnamespace Ombrix::Bindings { void nameOverflow(const char* method); }\nstatic const char* const fullName = \"OmbrixEngine\";\n"
        patched "${patched}")

    string(REGEX REPLACE "OmbrixEngine\\.Ombrix\\.(Rect[DI])([^A-Za-z0-9_])" "OmbrixEngine.\\1\\2" patched "${patched}")

    if(NOT patched STREQUAL text)
        file(WRITE ${source} "${patched}")
    endif()
    string(REGEX MATCHALL "numArgs > [0-9]+\\) {\n +static PyObject \\*const too_many|kwds_dup\\.release|errInfo = kwds;|cppOut_ptr|isValid\\(self\\)\\)\n +return 0;|_HashFunc[^\n]*\n[^\n]*isValid[^\n]*\n +return {};|\\(pyIn, &cppOut_local\\);\n    cppSelf|FallbackRichCompare|OmbrixEngine\\.Ombrix\\.Rect"
        found "${patched}")
    list(APPEND left ${found})
    string(REGEX MATCHALL "numArgs \\+ \\(kwds|\\(pyIn, &cppOut_local\\);\n    if \\(PyErr_Occurred|nameOverflow\\(fullName\\)" found "${patched}")
    list(APPEND done ${found})
endforeach()
if(left OR NOT done)
    message(FATAL_ERROR "The generated OmbrixEngine wrappers have another shape than PatchWrappers.cmake expects")
endif()
