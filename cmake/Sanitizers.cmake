# OMBRIX_SANITIZE builds the whole tree under a sanitizer, in a build folder of its own:
#   address    AddressSanitizer with UndefinedBehaviorSanitizer (LeakSanitizer included)
#   thread     ThreadSanitizer
# `make sanitize` makes and runs both; cmake/sanitizers/ holds the options and the few suppressions, each of
# which names code that is not ours.

set(OMBRIX_SANITIZE "" CACHE STRING "Build under a sanitizer: address or thread")

if(OMBRIX_SANITIZE STREQUAL "address")
    set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    # The instrumented programs each hold the whole engine and GUI: without position independence they need no
    # relocation table for the sanitizers' data, and with compressed line tables they are some 40 % smaller on disk.
    add_link_options(-no-pie LINKER:--compress-debug-sections=zlib)
    # A report fails the test that shows it, also one from a process that the test started (tests/support/
    # ChildReports.h): an error or a leak, undefined behaviour, or a leak check that could not run.
    set(OMBRIX_SANITIZER_TEST_PROPERTIES FAIL_REGULAR_EXPRESSION
        "ERROR: (Address|Leak)Sanitizer:|: runtime error: |LeakSanitizer has encountered a fatal error")
elseif(OMBRIX_SANITIZE STREQUAL "thread")
    set(sanitize_flags -fsanitize=thread)
    # A report fails the test that shows it, though it come from a process that the test started and then ended
    # itself (a render process, the program in a window), whose status the test does not see.
    set(OMBRIX_SANITIZER_TEST_PROPERTIES FAIL_REGULAR_EXPRESSION "WARNING:.ThreadSanitizer:")
elseif(NOT OMBRIX_SANITIZE STREQUAL "")
    message(FATAL_ERROR "OMBRIX_SANITIZE is address or thread, not ${OMBRIX_SANITIZE}")
endif()

if(sanitize_flags)
    # -O1 and line tables only: enough for the reports, and a third quicker to build than -O2.
    add_compile_options(${sanitize_flags} -O1 -fno-omit-frame-pointer -g1)
    add_link_options(${sanitize_flags})
endif()

# Makes `target`, a program, one of the sanitizer build's: in the address build, it sends the reports of the
# undefined-behaviour checks where UBSAN_OPTIONS' log_path says (cmake/sanitizers/UndefinedReportPath.cpp).
function(ombrix_sanitized_program target)
    if(OMBRIX_SANITIZE STREQUAL "address")
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizers/UndefinedReportPath.cpp)
        target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
    endif()
endfunction()
