# Each function makes one target from every source below the calling folder.

function(ombrix_add_subdirectories)
    foreach(folder ${ARGN})
        file(GLOB list_file CONFIGURE_DEPENDS ${folder}/CMakeLists.txt)
        if(list_file)
            add_subdirectory(${folder})
        endif()
    endforeach()
endfunction()

# Adds each immediate subfolder that has a CMakeLists.txt.
function(ombrix_add_all_subdirectories)
    file(GLOB list_files CONFIGURE_DEPENDS */CMakeLists.txt)
    foreach(list_file ${list_files})
        cmake_path(GET list_file PARENT_PATH folder)
        add_subdirectory(${folder})
    endforeach()
endfunction()

function(ombrix_sources variable)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp *.h)
    set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# A library that stands on its own. These hold the numeric loops, so even a debug build optimises them.
function(ombrix_library name)
    ombrix_sources(sources)
    add_library(${name} STATIC ${sources})
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
    target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O2>)
    target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# A room above the engine's ground floor. These rooms call each other, so each compiles on its own
# (as engine_<room>) and they are archived together as ombrix_engine. The arguments are the room's libraries.
function(ombrix_engine_room room)
    ombrix_sources(sources)
    add_library(engine_${room} OBJECT ${sources})
    set_target_properties(engine_${room} PROPERTIES AUTOMOC ON AUTOGEN_ORIGIN_DEPENDS OFF)
    target_link_libraries(engine_${room} PRIVATE ombrix_qt ${ARGN})
    target_precompile_headers(engine_${room} REUSE_FROM ombrix_engine_pch)
    target_sources(ombrix_engine PRIVATE $<TARGET_OBJECTS:engine_${room}>)
    target_link_libraries(ombrix_engine PUBLIC ${ARGN})
endfunction()

# A room of the GUI library, compiled on its own as gui_<room> and archived into ombrix_gui, as the engine's rooms
# are. The arguments are the room's libraries.
function(ombrix_gui_room room)
    ombrix_sources(sources)
    file(GLOB_RECURSE resources CONFIGURE_DEPENDS *.qrc)
    add_library(gui_${room} OBJECT ${sources} ${resources})
    set_target_properties(gui_${room} PROPERTIES AUTOMOC ON AUTORCC ON AUTOGEN_ORIGIN_DEPENDS OFF)
    target_link_libraries(gui_${room} PRIVATE ombrix_gui_qt ombrix_engine ${ARGN})
    target_precompile_headers(gui_${room} REUSE_FROM ombrix_gui_pch)
    target_sources(ombrix_gui PRIVATE $<TARGET_OBJECTS:gui_${room}>)
    target_link_libraries(ombrix_gui PUBLIC ${ARGN})
endfunction()

# An OpenFX bundle, <folder>/<name>.ofx.bundle, as the target bundle_<name>. The other arguments are its libraries.
# Its symbols are hidden, so that they bind neither to the program's nor to another bundle's, and it can be unloaded.
function(ombrix_bundle name folder)
    ombrix_sources(sources)
    add_library(bundle_${name} MODULE ${sources})
    set_target_properties(bundle_${name} PROPERTIES
        PREFIX "" OUTPUT_NAME ${name} SUFFIX .ofx CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
        LIBRARY_OUTPUT_DIRECTORY ${folder}/${name}.ofx.bundle/Contents/Linux-x86-64)
    target_link_libraries(bundle_${name} PRIVATE ${ARGN})
    target_link_options(bundle_${name} PRIVATE
        LINKER:--no-undefined LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/BundleExports.map)
    # The bundled ones are installed where programs look for them, ../Plugins/OFX/Ombrix from their own folder, so
    # that the installed tree can move. Bundles made for tests stay in the build.
    if(folder STREQUAL "${PROJECT_BINARY_DIR}/Plugins/OFX/Ombrix")
        install(TARGETS bundle_${name}
            LIBRARY DESTINATION Plugins/OFX/Ombrix/${name}.ofx.bundle/Contents/Linux-x86-64)
    endif()
endfunction()

# A GoogleTest program, test_<name>. The arguments are its libraries, then optionally LABELS and CTest labels.
# CTest runs each test in its own process. The label "threaded" marks a program whose tests start threads of their
# own, render threads, the thread pool or a render process: `make sanitize` builds those under ThreadSanitizer too
# (the target ombrix_threaded_tests).
function(ombrix_test name)
    cmake_parse_arguments(PARSE_ARGV 1 test "" "" "LABELS")
    ombrix_sources(sources)
    add_executable(test_${name} ${sources})
    ombrix_sanitized_program(test_${name})
    set_target_properties(test_${name} PROPERTIES
        AUTOMOC ON AUTOGEN_ORIGIN_DEPENDS OFF RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/bin)
    target_link_libraries(test_${name} PRIVATE ombrix_test_main ${test_UNPARSED_ARGUMENTS})
    target_precompile_headers(test_${name} REUSE_FROM ombrix_test_main)
    ombrix_discover_tests(test_${name} ${name}. LABELS ${test_LABELS})
    if("threaded" IN_LIST test_LABELS)
        add_dependencies(ombrix_threaded_tests test_${name})
    endif()
endfunction()

# Gives CTest the tests of the GoogleTest program `target`, named `prefix` and the test's name, with the properties
# that every test has, the LABELS given, and the test properties that follow PROPERTIES.
function(ombrix_discover_tests target prefix)
    cmake_parse_arguments(PARSE_ARGV 2 discover "" "" "LABELS;PROPERTIES")
    # A test that cannot run here says so in the summary instead of passing. The test main watches the time-out
    # (tests/support/ChildReports.h).
    set(properties TIMEOUT 300 ENVIRONMENT_MODIFICATION "OMBRIX_TEST_TIMEOUT=set:300"
        SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" ${OMBRIX_SANITIZER_TEST_PROPERTIES})
    if(discover_LABELS)
        list(APPEND properties LABELS "${discover_LABELS}")
    endif()
    gtest_discover_tests(${target} TEST_PREFIX ${prefix} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ${properties} ${discover_PROPERTIES})
endfunction()

# A Google Benchmark program, bench_<name>. The arguments are its libraries.
function(ombrix_benchmark name)
    ombrix_sources(sources)
    add_executable(bench_${name} ${sources})
    set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench/bin)
    target_link_libraries(bench_${name} PRIVATE benchmark::benchmark ${ARGN})
endfunction()

set(OMBRIX_PRECOMPILED_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <functional> <list> <map> <memory> <mutex>
    <optional> <set> <shared_mutex> <sstream> <stdexcept> <string> <thread> <unordered_map> <unordered_set> <variant>
    <vector> <QCoreApplication> <QDateTime> <QDir> <QMutex> <QObject> <QString> <QStringList> <QThread> <QVariant>)
