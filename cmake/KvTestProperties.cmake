# Labels and time-outs of the CTest entries (ctest -L LABEL runs one kind).
#   unit      a folder's test program
#   gui       a folder's test program with widgets, run offscreen
#   endtoend  the frame, a whole program or the real DTM driven from the outside
#   bench     a benchmark program run once on its smallest case
#   fuzz      a fuzz target replaying its seeds
# Time-outs in seconds, per label, generous for the sanitizer build on a loaded 2-core machine, so
# that a hung test ends the run instead of hanging it. An entry named in KV_TEST_TIMEOUT_<entry>
# needs more than its label gives (its longest runs measured with other builds beside it).
set(KV_TEST_TIMEOUT_unit 300)
set(KV_TEST_TIMEOUT_gui 600)
set(KV_TEST_TIMEOUT_endtoend 600)
set(KV_TEST_TIMEOUT_bench 600)
set(KV_TEST_TIMEOUT_fuzz 300)
set(KV_TEST_TIMEOUT_fdtbusiness_businessobject_tests 1500)
set(KV_TEST_TIMEOUT_fdtbusiness_jobs_tests 1500)
set(KV_TEST_TIMEOUT_fdtbusiness_tests 900)
set(KV_TEST_TIMEOUT_fdtcontainer_tests 1500)
set(KV_TEST_TIMEOUT_stdpages_tests 1500)

# The end-to-end entries among the folders' test programs.
set(KV_ENDTOEND_TESTS genericframe_endtoend fdtmain_frametests)

# The sanitizers' options of every CTest entry in a sanitizer build: leaks are searched at exit, and
# any finding ends the program. intercept_tls_get_addr=0: the leak scan of GCC 12's runtime guesses
# where a thread's dynamic TLS block starts and ends from a header that glibc before 2.25 wrote in
# front of it; today's glibc writes none, so whenever a block happens to start 16 bytes into a page
# the guess is garbage and the scan crashes at exit ("Tracer caught signal 11"). Without the
# interception, dynamic TLS blocks are not scanned (static TLS and every stack still are): the main
# thread's thread_local objects are destroyed before the scan, and the other threads have ended.
set(KV_SANITIZER_TEST_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# kv_test_properties(NAME LABEL): gives the CTest entry NAME its label (endtoend where
# KV_ENDTOEND_TESTS names it) and time-out, and in a sanitizer build the sanitizers' options.
function(kv_test_properties name label)
  if(name IN_LIST KV_ENDTOEND_TESTS)
    set(label endtoend)
  endif()
  set(_timeout ${KV_TEST_TIMEOUT_${label}})
  if(DEFINED KV_TEST_TIMEOUT_${name})
    set(_timeout ${KV_TEST_TIMEOUT_${name}})
  endif()
  if(NOT _timeout)
    message(FATAL_ERROR "kv_test_properties: no time-out for label '${label}' of ${name}")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT ${_timeout})
  get_property(_environment TEST ${name} PROPERTY ENVIRONMENT)
  if(KV_SANITIZE AND NOT _environment MATCHES "ASAN_OPTIONS=")
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${KV_SANITIZER_TEST_ENVIRONMENT})
  endif()
endfunction()
