#!/bin/sh
# Runs the tests of a sanitizer build: run-tests.sh <build folder> address|thread [ctest arguments...]
# A report fails the test that caused it. The suppressions beside this script name only code that is not ours.
set -eu
build=$1
kind=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

case $kind in
address)
    # Tests ask for impossible sizes to see a failure come back. The watchdog may cancel a stalled thread, and the
    # runtime's own alternate signal stack does not survive a cancelled thread's end. The runtime's record of the
    # thread-local blocks of loaded libraries goes wrong once the C library has grown its table of them, and the
    # leak check then crashes at exit: it is not kept, which can only add leak reports, never hide one.
    # New blocks are filled with zeros rather than the runtime's pattern: the Python binding library leaves unset
    # the flag of its object records that marks the application's own, and under the pattern a script that deletes
    # any of its objects (a panel, a dialog) ends the application with it.
    export ASAN_OPTIONS="suppressions=$here/addresses.supp:detect_leaks=1:strict_init_order=1:allocator_may_return_null=1:use_sigaltstack=0:intercept_tls_get_addr=0:malloc_fill_byte=0"
    export UBSAN_OPTIONS="suppressions=$here/undefined.supp:print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$here/leaks.supp:print_suppressions=0"
    ;;
thread)
    # The longest history, so that the stacks of Qt's allocations can be restored and matched against the suppressions.
    # Tests ask for impossible sizes here too. OpenEXR decodes on the reading thread rather than in its own pool,
    # whose threads are not ours and hand the pixels back through atomics that the sanitizer cannot see.
    # The runtime's record of the accesses grows with the memory that the program has touched, four times its size,
    # and is never given back: a long monkey run, whose project gains a node every 15 events or so, came to 15 GB by
    # its 10 000th event. Past 8 GB the runtime forgets the accesses it has seen so far, which gives most of that
    # record back; a race whose two sides fall on either side of that moment goes unseen, none is made up. Tests
    # of the suite stay far below.
    export TSAN_OPTIONS="suppressions=$here/threads.supp:halt_on_error=1:second_deadlock_stack=1:history_size=7:print_suppressions=0:allocator_may_return_null=1:memory_limit_mb=8192"
    export OPENIMAGEIO_OPTIONS="exr_threads=-1"
    set -- -L threaded "$@"
    ;;
*)
    echo "usage: $0 <build folder> address|thread [ctest arguments...]" >&2
    exit 2
    ;;
esac
exec ctest --test-dir "$build" --output-on-failure --no-tests=error "$@"
