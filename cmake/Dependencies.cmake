# Libraries that more than one folder uses. A library with a single user is looked up beside that user.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Network)
pkg_check_modules(Epoxy REQUIRED IMPORTED_TARGET epoxy)

# PySide2 is installed for the system's interpreter only, and another one may come first on PATH.
set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The interpreter to embed")
find_package(Python3 3.11 REQUIRED COMPONENTS Interpreter Development.Embed)

add_library(ombrix_qt INTERFACE)
target_link_libraries(ombrix_qt INTERFACE Qt5::Core Qt5::Network Threads::Threads)
target_compile_definitions(ombrix_qt INTERFACE QT_NO_KEYWORDS QT_DEPRECATED_WARNINGS_SINCE=0x050F00)
