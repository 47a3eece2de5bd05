# VELTRA_SANITIZE: "address;undefined" or "thread" (presets asan and tsan), or
# empty. The whole tree is built with the sanitizers; veltra_test() hands each
# test program VELTRA_SANITIZER_ENV, so that a report fails the program's run
# however CTest is started.
set(VELTRA_SANITIZE "" CACHE STRING "Sanitizers to build with: address;undefined, or thread")
set(VELTRA_SANITIZER_ENV "")
if(NOT VELTRA_SANITIZE)
  return()
endif()

list(JOIN VELTRA_SANITIZE "," sanitizers)
add_compile_options(-fsanitize=${sanitizers} -fno-omit-frame-pointer)
add_link_options(-fsanitize=${sanitizers})
if("undefined" IN_LIST VELTRA_SANITIZE)
  # Undefined behaviour ends the program where it happens, as a memory error does.
  add_compile_options(-fno-sanitize-recover=undefined)
endif()

# halt_on_error stops at the first report and exitcode makes it a failure,
# also for a report printed while the process exits.
# intercept_tls_get_addr=0: this runtime takes a library's thread-local block
# that starts 16 bytes into a page for an old C library's block behind a
# header, reads the allocator's own chunk header as its bounds, and its leak
# check then crashes scanning them ("Tracer caught signal 11"). libjpeg, which
# the JPEG plugin loads, has such a block, so where it lands decides the run.
# Off, the leak check still scans every thread's static thread-locals (ours
# among them) and only skips blocks of libraries loaded later by dlopen.
if("address" IN_LIST VELTRA_SANITIZE)
  list(APPEND VELTRA_SANITIZER_ENV
    "ASAN_OPTIONS=halt_on_error=1:exitcode=1:detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0"
    "LSAN_OPTIONS=exitcode=1:suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt")
endif()
if("undefined" IN_LIST VELTRA_SANITIZE)
  list(APPEND VELTRA_SANITIZER_ENV "UBSAN_OPTIONS=halt_on_error=1:exitcode=1:print_stacktrace=1")
endif()
if("thread" IN_LIST VELTRA_SANITIZE)
  # die_after_fork=0: the desktop tests start a private D-Bus daemon through
  # a child process of a program that already runs threads.
  # ignore_noninstrumented_modules=1: what Qt, glib and OpenSSL free, copy or
  # write through the C library is not checked, since the sanitizer cannot see
  # the locks and atomics those libraries order it with; every access our own
  # code makes still is.
  list(APPEND VELTRA_SANITIZER_ENV
    "TSAN_OPTIONS=halt_on_error=1:exitcode=66:die_after_fork=0:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan-suppressions.txt")
endif()
