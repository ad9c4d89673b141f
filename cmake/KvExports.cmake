# What a shared library exports.
#
# Every shared library of the project hides its symbols by default: a linker version script keeps
# in its dynamic symbol table only the component-server entry points (DllGetClassObject,
# DllCanUnloadNow, DllRegisterServer, DllUnregisterServer) and the C++ scopes the library names
#   kv_exports(KvFdtMainOem kv::fdtmain)                 # a namespace: everything in it
#   kv_exports(KvBaseDisplay kv::gui CVQDtmBase Logger)  # classes or functions of the global namespace
#   kv_exports(KvFrameWindow kv::frame C_SYMBOLS KvFrameWindowRun)  # and functions with C linkage
# with their virtual tables, type information, guard variables and thunks. A scope is a glob on
# demangled names ("[A-Z]*": every name of the global namespace that starts with a capital).
# Everything else - the copies a library compiles of other libraries' inline functions and
# templates, the standard library's instantiations, its own helpers - stays local, so no library
# answers for another's symbols and a library's internals are not reachable from outside. A symbol
# that another library or a program needs and the list lacks fails that one's link (-z defs).
# kv_check_exports() refuses a shared library without such a list (a device package, which exports
# by attribute and is built with hidden visibility, says so with kv_hide_package_symbols).

set(_KV_EXPORT_PREFIXES "" "vtable?for?" "typeinfo?for?" "typeinfo?name?for?" "VTT?for?"
    "construction?vtable?for?" "guard?variable?for?" "non-virtual?thunk?to?" "virtual?thunk?to?"
    "covariant?return?thunk?to?" "TLS?init?function?for?" "TLS?wrapper?function?for?")

function(kv_exports target)
  cmake_parse_arguments(ARG "" "" "C_SYMBOLS" ${ARGN})
  set(map ${PROJECT_BINARY_DIR}/exports/${target}.map)
  set(text "{\n  global:\n    DllGetClassObject;\n    DllCanUnloadNow;\n    DllRegisterServer;\n    DllUnregisterServer;\n")
  foreach(symbol IN LISTS ARG_C_SYMBOLS)
    string(APPEND text "    ${symbol};\n")
  endforeach()
  string(APPEND text "    extern \"C++\" {\n")
  foreach(scope IN LISTS ARG_UNPARSED_ARGUMENTS)
    foreach(prefix IN LISTS _KV_EXPORT_PREFIXES)
      # The scope itself (a class's virtual table, a variable) and what lies in it or is named by it
      # (members, a function's overloads, a template's instances).
      string(APPEND text "      ${prefix}${scope};\n      ${prefix}${scope}?*;\n")
    endforeach()
  endforeach()
  string(APPEND text "    };\n  local:\n    *;\n};\n")
  file(GENERATE OUTPUT ${map} CONTENT "${text}")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  set_property(TARGET ${target} PROPERTY KV_EXPORTS ${ARG_UNPARSED_ARGUMENTS} ${ARG_C_SYMBOLS})
  # Its own virtual tables and type information bind when it is linked (KvLinkShared.sh).
  set_property(TARGET ${target} PROPERTY CXX_LINKER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/KvLinkShared.sh)
endfunction()

# Refuses a shared library of the project that names no exports. With tests on, the test
# build_own_bindings checks that every library with an export list binds its own virtual tables and
# type information when linked.
function(kv_check_exports)
  _kv_all_targets(${PROJECT_SOURCE_DIR} targets)
  set(missing)
  set(listed)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "SHARED_LIBRARY" AND NOT type STREQUAL "MODULE_LIBRARY")
      continue()
    endif()
    get_target_property(exports ${target} KV_EXPORTS)
    if(exports)
      list(APPEND listed $<TARGET_FILE:${target}>)
    endif()
    get_target_property(hidden ${target} KV_HIDDEN_SYMBOLS)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    # Test libraries (test servers, test packages, test modules) export as they please.
    string(TOLOWER "${target}" lower)
    if(exports OR hidden OR rel MATCHES "(^|/)tests(/|$)" OR lower MATCHES "test")
      continue()
    endif()
    list(APPEND missing ${target})
  endforeach()
  if(missing)
    list(JOIN missing " " text)
    message(FATAL_ERROR "Shared libraries without an export list (kv_exports, cmake/KvExports.cmake): ${text}")
  endif()
  if(KV_BUILD_TESTS AND listed)
    add_test(NAME build_own_bindings COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/KvCheckOwnBindings.sh ${listed})
    kv_test_properties(build_own_bindings unit)
  endif()
endfunction()
