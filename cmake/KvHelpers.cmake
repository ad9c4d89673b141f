# kv_add_sources(TARGET DIR): adds every .cpp of DIR (not of its sub-folders) to TARGET.
function(kv_add_sources target dir)
  file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  target_sources(${target} PRIVATE ${_srcs})
endfunction()

# kv_add_test_dir(DIR [LIBS lib...] [ALONE source...]): one test executable from every .cpp in DIR,
# named after DIR's path below the source root (ddmodel/foundation/tests -> ddmodel_foundation_tests),
# and one CTest entry for it. The ALONE sources (names in DIR) stay out of the unity build's batches:
# each keeps helpers under names that another source of the folder uses for something else.
function(kv_add_test_dir dir)
  if(NOT KV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;ALONE" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT _srcs)
    return()
  endif()
  file(RELATIVE_PATH _rel "${PROJECT_SOURCE_DIR}" "${dir}")
  string(REPLACE "/" "_" _name "${_rel}")
  add_executable(${_name} ${_srcs})
  target_link_libraries(${_name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  foreach(_alone IN LISTS ARG_ALONE)
    if(NOT EXISTS "${dir}/${_alone}")
      message(FATAL_ERROR "kv_add_test_dir: ${dir}/${_alone} does not exist")
    endif()
    set_source_files_properties("${dir}/${_alone}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  # The test sees its own folder and what it links (cmake/KvLayers.cmake).
  kv_borrow_headers(${_name} ${dir})
  kv_test_support(${_name})
  set_property(TARGET ${_name} PROPERTY KV_TEST_FOLDER ${dir})
  add_test(NAME ${_name} COMMAND ${_name})
  set_tests_properties(${_name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KV_TEST_OUTPUT_DIR=${PROJECT_BINARY_DIR}/test-output;XDG_STATE_HOME=${PROJECT_BINARY_DIR}/test-state"
    WORKING_DIRECTORY "${PROJECT_BINARY_DIR}")
  kv_test_properties(${_name} unit)
endfunction()

# kv_add_subdirectories(): adds every direct sub-folder of the current source folder that has a CMakeLists.txt.
macro(kv_add_subdirectories)
  file(GLOB _kv_children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT _kv_children)
  foreach(_kv_child IN LISTS _kv_children)
    if(IS_DIRECTORY "${_kv_child}" AND EXISTS "${_kv_child}/CMakeLists.txt")
      add_subdirectory("${_kv_child}")
    endif()
  endforeach()
endmacro()

# kv_ensure_sources(TARGET): a library whose folders hold no source yet still configures.
function(kv_ensure_sources target)
  get_target_property(_srcs ${target} SOURCES)
  if(NOT _srcs)
    set(_empty "${PROJECT_BINARY_DIR}/${target}_empty.cpp")
    file(WRITE "${_empty}" "// ${target} has no sources yet.\n")
    target_sources(${target} PRIVATE "${_empty}")
  endif()
endfunction()

# kv_hide_package_symbols(TARGET...): a device package (or its objects) shows only its exports, and
# nothing pins the shared library in memory once the engine releases it (GCC's unique symbols would;
# clang makes none).
function(kv_hide_package_symbols)
  foreach(_target IN LISTS ARGN)
    target_compile_options(${_target} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden
                           $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
    set_property(TARGET ${_target} PROPERTY KV_HIDDEN_SYMBOLS ON)
  endforeach()
endfunction()

# kv_test_code_without_ubsan(): in the sanitizer build, the programs and libraries made only of test
# code (every source under tests/, testsupport/, bench/ or fuzz/, or named *Test*.cpp) are compiled
# without UndefinedBehaviorSanitizer's checks and AddressSanitizer's use-after-scope checks. Their
# code is GoogleTest's expansions, fixtures and fakes: the checks there doubled its code generation
# (nearly half the test build's processor time) while every line of the system's own code that a
# test runs stays fully checked, and AddressSanitizer still watches every access the tests make.
function(kv_test_code_without_ubsan)
  if(NOT KV_SANITIZE OR KV_FUZZ)
    return()
  endif()
  _kv_all_targets(${PROJECT_SOURCE_DIR} _targets)
  set(_test_code "(^|/)(tests|testsupport|bench|fuzz)/|Test[^/]*\\.cpp$")
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(NOT _type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(_dir ${_target} SOURCE_DIR)
    get_target_property(_srcs ${_target} SOURCES)
    set(_only_tests FALSE)
    foreach(_src IN LISTS _srcs)
      if(NOT _src MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH _src BASE_DIRECTORY ${_dir} OUTPUT_VARIABLE _abs)
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_abs})
      if(NOT _rel MATCHES "${_test_code}")
        set(_only_tests FALSE)
        break()
      endif()
      set(_only_tests TRUE)
    endforeach()
    if(_only_tests)
      target_compile_options(${_target} PRIVATE -fno-sanitize=undefined -fno-sanitize-address-use-after-scope)
    endif()
  endforeach()
endfunction()

# Every linked target of the project links again when `file` changes (the hot-code order list, which
# the linker reads but the build does not otherwise know of).
function(kv_relink_on_change file)
  _kv_all_targets(${PROJECT_SOURCE_DIR} _targets)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(_type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      set_property(TARGET ${_target} APPEND PROPERTY LINK_DEPENDS ${file})
    endif()
  endforeach()
endfunction()
