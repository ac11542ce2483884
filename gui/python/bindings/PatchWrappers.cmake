# Brings the generated wrappers in DIRECTORY to the module's calling rules, where the generator's own differ, as the
# engine's module does:
# - keyword arguments count toward a method's largest number of arguments, and a keyword that the method does not
#   name is ignored rather than refused;
# - an integer argument out of the range of its C++ type raises an OverflowError that names the method.
# Fails when the generator's code has another shape than these rules expect, so that a new generator is looked at.
file(GLOB sources ${DIRECTORY}/*_wrapper.cpp)
set(left "")
set(done "")
foreach(source ${sources})
    file(READ ${source} text)
    set(patched "${text}")

    string(REGEX REPLACE "if \\(numArgs > ([0-9]+)\\) {(\n +static PyObject \\*const too_many)"
        "if (numArgs + (kwds ? PyDict_Size(kwds) : 0) > \\1) {\\2" patched "${patched}")
    string(REGEX REPLACE
        "\n +if \\(PyDict_Size\\(kwds_dup\\) > 0\\) {\n +errInfo = kwds_dup\\.release\\(\\);\n +goto [A-Za-z0-9_]+;\n +} else {\n +Py_DECREF\\(kwds_dup\\);\n +}"
        "" patched "${patched}")
    string(REGEX REPLACE "\n +if \\(kwds\\) {\n +errInfo = kwds;\n +Py_INCREF\\(errInfo\\);\n +goto [A-Za-z0-9_]+;\n +}" ""
        patched "${patched}")

    # An event that the toolkit made for a call to Python is given up as soon as Python returns, also when the override
    # raised or answered a wrong type: a script that kept it would reach the toolkit's freed event.
    string(REGEX REPLACE "\n    if \\(invalidateArg([0-9])\\)\n        Shiboken::Object::invalidate\\(PyTuple_GET_ITEM\\(pyArgs, ([0-9])\\)\\);" ""
        patched "${patched}")
    string(REGEX REPLACE
        "(bool invalidateArg([0-9]) = PyTuple_GET_ITEM\\(pyArgs, ([0-9])\\)->ob_refcnt == 1;\n\n    Shiboken::AutoDecRef pyResult\\(PyObject_Call\\(pyOverride, pyArgs, nullptr\\)\\);\n)"
        "\\1    if (invalidateArg\\2) Shiboken::Object::invalidate(PyTuple_GET_ITEM(pyArgs, \\3));\n" patched "${patched}")

    # A result that the check took but whose conversion then failed (an integer out of the range of its C++ type) is
    # reported as an override that raised, and the toolkit gets the default: left pending, the error would make every
    # later override on this thread do nothing until some script cleared it.
    string(REPLACE "    pythonToCpp(pyResult, &cppResult);\n    return cppResult;\n"
        "    pythonToCpp(pyResult, &cppResult);\n    if (PyErr_Occurred()) {\n        PyErr_Print();\n        return {};\n    }\n    return cppResult;\n"
        patched "${patched}")

    # The warning about a result of the wrong type is an error where scripts made warnings errors: it is reported
    # there and then, rather than left pending for the next override.
    string(REGEX REPLACE
        "(\n        Shiboken::warning\\(PyExc_RuntimeWarning, 2, \"Invalid return value in function [^\n]*\\);)"
        "\\1\n        if (PyErr_Occurred())\n            PyErr_Print();" patched "${patched}")

    # Overrides are looked up at every call, so that a method given to a Python class later is used from then on.
    string(REGEX REPLACE "\n +m_PyMethodCache\\[[0-9]+\\] = true;" "" patched "${patched}")

    string(REGEX REPLACE "(\n    if \\(PyErr_Occurred\\(\\)( \\|\\| !pyResult)?\\) {\n(        Py_XDECREF\\(pyResult\\);\n)?)(        return {};)"
        "\\1        Ombrix::Bindings::nameOverflow(fullName);\n\\4" patched "${patched}")
    string(REPLACE "#include \"ombrixgui_python.h\"\n"
        "#include \"ombrixgui_python.h\"\nnamespace Ombrix::Bindings { void nameOverflow(const char* method); }\nstatic const char* const fullName = \"OmbrixGui\";\n"
        patched "${patched}")

    if(NOT patched STREQUAL text)
        file(WRITE ${source} "${patched}")
    endif()
    string(REGEX MATCHALL "numArgs > [0-9]+\\) {\n +static PyObject \\*const too_many|kwds_dup\\.release|errInfo = kwds;|m_PyMethodCache\\[[0-9]+\\] = true"
        found "${patched}")
    list(APPEND left ${found})
    string(REGEX MATCHALL "pythonToCpp\\(pyResult, &cppResult\\);\n    return cppResult;" unchecked "${patched}")
    list(APPEND left ${unchecked})
    string(REGEX MATCHALL "Shiboken::warning\\(PyExc_RuntimeWarning, 2, \"Invalid return value in function [^\n]*\\);\n        return"
        unreported "${patched}")
    list(APPEND left ${unreported})
    string(REGEX MATCHALL "bool invalidateArg" kept "${patched}")
    string(REGEX MATCHALL "\\) Shiboken::Object::invalidate\\(PyTuple_GET_ITEM" given "${patched}")
    list(LENGTH kept kept)
    list(LENGTH given given)
    if(NOT kept EQUAL given)
        list(APPEND left "${source}: ${kept} events made for Python, ${given} given up")
    endif()
    string(REGEX MATCHALL "numArgs \\+ \\(kwds|nameOverflow\\(fullName\\)" found "${patched}")
    list(APPEND done ${found})
endforeach()
if(left OR NOT done)
    message(FATAL_ERROR "The generated OmbrixGui wrappers have another shape than PatchWrappers.cmake expects")
endif()

# A Python `save` of a panel that raised, returned no text, returned one that could not be converted or met a pending
# error tells the panel so, which then keeps its last text rather than the empty one.
set(source ${DIRECTORY}/scripting_pypanel_wrapper.cpp)
file(READ ${source} text)
string(FIND "${text}" "QString PyPanelWrapper::save()\n{" start)
if(start LESS 0)
    message(FATAL_ERROR "The generated OmbrixGui wrappers have no PyPanelWrapper::save()")
endif()
string(SUBSTRING "${text}" ${start} -1 rest)
string(FIND "${rest}" "\n}\n" length)
string(SUBSTRING "${rest}" 0 ${length} body)
string(SUBSTRING "${text}" 0 ${start} before)
math(EXPR after_start "${start} + ${length}")
string(SUBSTRING "${text}" ${after_start} -1 after)
string(REPLACE "return ::QString();" "{ markSaveFailed(); return ::QString(); }" patched_body "${body}")
string(REPLACE "return {};" "{ markSaveFailed(); return {}; }" patched_body "${patched_body}")
string(REGEX MATCHALL "markSaveFailed" marks "${patched_body}")
list(LENGTH marks count)
if(NOT count EQUAL 4)
    message(FATAL_ERROR "PyPanelWrapper::save() has another shape than PatchWrappers.cmake expects")
endif()
# The toolkit's strings end at a NUL character, and the project file could not hold one: such a text is refused, with
# a ValueError for the script, rather than cut.
set(conversion "    ::QString cppResult;\n    pythonToCpp(pyResult, &cppResult);")
string(FIND "${patched_body}" "${conversion}" found)
if(found LESS 0)
    message(FATAL_ERROR "PyPanelWrapper::save() converts its result otherwise than PatchWrappers.cmake expects")
endif()
string(REPLACE "${conversion}"
    "    if (Ombrix::Bindings::refuseTextWithNul(pyResult, \"The text that PyPanel.save returned\"))\n        { markSaveFailed(); return ::QString(); }\n${conversion}"
    patched_body "${patched_body}")
file(WRITE ${source} "${before}${patched_body}${after}")

# The keywords of a panel's constructor set Qt properties or connect signals, as those of PySide's widgets do.
file(READ ${source} text)
string(FIND "${text}" "\nSbk_Scripting_PyPanel_Init(PyObject *self, PyObject *args, PyObject *kwds)\n" start)
set(declaration "PyObject *errInfo{};\n    SBK_UNUSED(errInfo)\n")
if(start GREATER_EQUAL 0)
    string(SUBSTRING "${text}" ${start} -1 rest)
    string(FIND "${rest}" "${declaration}" offset)
endif()
if(start LESS 0 OR offset LESS 0)
    message(FATAL_ERROR "The constructor of PyPanel has another shape than PatchWrappers.cmake expects")
endif()
string(LENGTH "${declaration}" length)
math(EXPR split "${start} + ${offset} + ${length}")
string(SUBSTRING "${text}" 0 ${split} before)
string(SUBSTRING "${text}" ${split} -1 after)
file(WRITE ${source} "${before}    if (kwds && PyDict_Size(kwds) > 0) {\n        errInfo = kwds;\n        Py_INCREF(errInfo);\n    }\n${after}")

# The list form of renderBlocking takes one list of (writer, first, last[, step]) tuples: its signature, which a wrong
# call lists, says so rather than "object".
set(source ${DIRECTORY}/scripting_guiapp_wrapper.cpp)
file(READ ${source} text)
set(generated "OmbrixGui.GuiApp.renderBlocking(self,arg__1:PyObject)")
string(FIND "${text}" "${generated}" found)
if(found LESS 0)
    message(FATAL_ERROR "The signature of the list form of renderBlocking has another shape than PatchWrappers.cmake expects")
endif()
string(REPLACE "${generated}" "OmbrixGui.GuiApp.renderBlocking(self,tasks:list)" text "${text}")
file(WRITE ${source} "${text}")
