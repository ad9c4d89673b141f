# Layering enforced by the build.
#
# Include roots. No target sees the source tree from its root. A library declares the folders
# whose headers it owns:
#   kv_headers(KvXml)                               # the current folder
#   kv_headers(KvFdtBusiness FOLDERS comm fdtxml jobs businessobject)
# Its include root, ${PROJECT_BINARY_DIR}/include-roots/<target>, holds links to those folders under
# their source paths, so that includes keep their spelling (#include "platform/xml/XmlDocument.h").
# The root is a PUBLIC include directory of a library (PRIVATE of a program): a target sees its own
# folders and those of the targets it links, through CMake's usage requirements - nothing else, so an
# include of a folder the target does not link does not compile. A sub-folder that another library
# owns (a platform library's folder, a test package's) is left out of the folder around it; the test
# folders (tests/, testsupport/) stay in their library's root, for the tests of any later folder.
#
#   kv_use_headers(TARGET LIB...)        TARGET compiles against LIB's headers without linking LIB
#                                        (interfaces used only through virtual calls)
#   kv_borrow_headers(TARGET folder...)  TARGET also sees these folders, which stay their owners'
#                                        (a source a fuzz target compiles in, a test rig a benchmark
#                                        reuses, a test's own folder)
#   kv_test_support(TARGET...)           TARGET is test support: no library may link it
#
# Floors. Every library and every program (kvframe, kvregsvr) belongs to the floor of its folder
# (kv_floors in the root CMakeLists.txt, lowest first); kv_check_layering() refuses, at configure
# time, a library or program that links or uses the headers of a library on a higher floor - also
# through a generator expression ($<BUILD_INTERFACE:...>, $<LINK_ONLY:...>, a condition) or an
# INTERFACE link handed on to its users - and one that links test support. Test programs, test
# support, benchmarks and fuzz targets may link any floor.
#
# Includes. cmake/KvCheckIncludes.cmake runs in every build, before a target compiles, and refuses
# a file of a library or program whose own #include names a header of a library that the target
# neither links directly nor uses the headers of (through header-only targets: what they link), a
# library file that includes a test folder's header, and an include relative to the including file
# ("../x/Y.h"), which would reach past the include roots. So a header reached only through a linked
# library's PUBLIC dependencies must be linked directly, and test code stays out of the libraries.

set(KV_HEADER_ROOTS_DIR ${PROJECT_BINARY_DIR}/include-roots)
set(KV_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(_kv_root target)
  get_property(declared GLOBAL PROPERTY KV_HEADER_TARGETS)
  if(NOT target IN_LIST declared)
    set_property(GLOBAL APPEND PROPERTY KV_HEADER_TARGETS ${target})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} INTERFACE ${KV_HEADER_ROOTS_DIR}/${target})
    elseif(type STREQUAL "EXECUTABLE")
      target_include_directories(${target} PRIVATE ${KV_HEADER_ROOTS_DIR}/${target})
    else()
      target_include_directories(${target} PUBLIC ${KV_HEADER_ROOTS_DIR}/${target})
    endif()
  endif()
endfunction()

# kv_headers(TARGET [FOLDERS folder...]): TARGET owns the headers of the folders (relative to the
# current source folder; default the folder itself).
function(kv_headers target)
  cmake_parse_arguments(ARG "" "" "FOLDERS" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS .)
  endif()
  foreach(folder IN LISTS ARG_FOLDERS)
    get_filename_component(abs ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY KV_HEADER_FOLDERS_${target} ${abs})
    string(MAKE_C_IDENTIFIER "${abs}" key)
    set_property(GLOBAL APPEND PROPERTY KV_FOLDER_OWNERS_${key} ${target})
    set_property(GLOBAL APPEND PROPERTY KV_OWNED_FOLDERS ${abs})
  endforeach()
  # A folder stays its target's also in a build that does not make the target (a test's shared
  # fixture when tests are off): the library around it never takes its headers for its own.
  if(TARGET ${target})
    _kv_root(${target})
  endif()
endfunction()

function(kv_borrow_headers target)
  foreach(folder IN LISTS ARGN)
    get_filename_component(abs ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY KV_HEADER_FOLDERS_${target} ${abs})
    set_property(TARGET ${target} APPEND PROPERTY KV_BORROWED_FOLDERS ${abs})
  endforeach()
  _kv_root(${target})
endfunction()

function(kv_test_support)
  foreach(target IN LISTS ARGN)
    set_property(TARGET ${target} PROPERTY KV_TEST_ONLY ON)
  endforeach()
endfunction()

function(kv_use_headers target)
  get_target_property(type ${target} TYPE)
  set(scope PRIVATE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  foreach(lib IN LISTS ARGN)
    target_include_directories(${target} ${scope} ${KV_HEADER_ROOTS_DIR}/${lib})
    set_property(TARGET ${target} APPEND PROPERTY KV_USES_HEADERS ${lib})
  endforeach()
endfunction()

# A view of folders that is no target's own (a layer of the object model): built like a root.
function(kv_header_view name)
  foreach(abs IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY KV_HEADER_FOLDERS_${name} ${abs})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KV_HEADER_VIEWS ${name})
endfunction()

# OUT: ON when the folder DIR (absolute) is owned, and not by TARGET.
function(_kv_foreign dir target out)
  string(MAKE_C_IDENTIFIER "${dir}" key)
  get_property(owners GLOBAL PROPERTY KV_FOLDER_OWNERS_${key})
  if(owners AND NOT target IN_LIST owners)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# Links FOLDER (absolute) into ROOT under its source path; a sub-folder owned by a target other
# than OWNER is left out (its parent becomes a real folder of links, watched for new entries).
function(_kv_mirror root owner folder)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${folder})
  get_property(owned GLOBAL PROPERTY KV_OWNED_FOLDERS)
  set(foreign_below OFF)
  foreach(o IN LISTS owned)
    string(FIND "${o}" "${folder}/" at)
    if(at EQUAL 0)
      _kv_foreign(${o} ${owner} foreign_below)
      if(foreign_below)
        break()
      endif()
    endif()
  endforeach()
  if(rel STREQUAL "")
    set(dest ${root})
  else()
    set(dest ${root}/${rel})
  endif()
  if(NOT foreign_below)
    get_filename_component(parent ${dest} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${dest} AND NOT IS_SYMLINK ${dest})
      file(CREATE_LINK ${folder} ${dest} SYMBOLIC)
    endif()
    return()
  endif()
  file(MAKE_DIRECTORY ${dest})
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true ${folder}/*)
  foreach(entry IN LISTS entries)
    get_filename_component(name ${entry} NAME)
    if(IS_DIRECTORY ${entry})
      _kv_foreign(${entry} ${owner} foreign)
      if(foreign)
        continue()
      endif()
      _kv_mirror(${root} ${owner} ${entry})
    elseif(NOT EXISTS ${dest}/${name} AND NOT IS_SYMLINK ${dest}/${name})
      file(CREATE_LINK ${entry} ${dest}/${name} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# Builds every declared include root; called once, after every target is declared.
function(kv_make_header_roots)
  file(REMOVE_RECURSE ${KV_HEADER_ROOTS_DIR})
  get_property(targets GLOBAL PROPERTY KV_HEADER_TARGETS)
  get_property(views GLOBAL PROPERTY KV_HEADER_VIEWS)
  foreach(target IN LISTS targets views)
    set(root ${KV_HEADER_ROOTS_DIR}/${target})
    file(MAKE_DIRECTORY ${root})
    get_property(folders GLOBAL PROPERTY KV_HEADER_FOLDERS_${target})
    foreach(folder IN LISTS folders)
      _kv_mirror(${root} ${target} ${folder})
    endforeach()
  endforeach()
endfunction()

# Every target of the project, from the folders below DIR.
function(_kv_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _kv_all_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The project targets named in the link items ITEMS. A generator expression is looked through: every
# target it names counts, whatever wraps it ($<BUILD_INTERFACE:...>, $<LINK_ONLY:...>,
# $<TARGET_NAME:...>, a condition), so no wrapper carries a link past the floors. An alias counts as
# the target it names.
function(_kv_targets_in items out)
  set(found)
  foreach(item IN LISTS items)
    if(NOT item OR item MATCHES "NOTFOUND$")
      continue()
    endif()
    if(item MATCHES "[$<>]")
      # Split at the expression's punctuation, keeping names such as Ns::Target whole.
      string(REPLACE "::" "@kv@" names "${item}")
      string(REGEX REPLACE "[$<>:,]+" ";" names "${names}")
      string(REPLACE "@kv@" "::" names "${names}")
    else()
      set(names "${item}")
    endif()
    foreach(name IN LISTS names)
      if(name STREQUAL "" OR NOT TARGET "${name}")
        continue()
      endif()
      get_target_property(aliased ${name} ALIASED_TARGET)
      if(aliased)
        set(name ${aliased})
      endif()
      get_target_property(imported ${name} IMPORTED)
      if(NOT imported)
        list(APPEND found ${name})
      endif()
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The project targets TARGET links or whose headers it uses. With FLOOR, also those it hands on to
# its users only (target_link_libraries(TARGET INTERFACE ...)): a library cannot make its users
# link above its own floor either.
function(_kv_direct_deps target out)
  get_target_property(type ${target} TYPE)
  set(libs)
  if(type STREQUAL "INTERFACE_LIBRARY" OR ARGV2 STREQUAL "FLOOR")
    get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  endif()
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${target} LINK_LIBRARIES)
    list(APPEND libs ${own})
  endif()
  get_target_property(uses ${target} KV_USES_HEADERS)
  _kv_targets_in("${libs};${uses}" deps)
  list(REMOVE_DUPLICATES deps)
  set(${out} ${deps} PARENT_SCOPE)
endfunction()

# The floor of a folder below the source root (0 when it lies in no group's folder).
function(_kv_floor_of dir out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  get_property(floor GLOBAL PROPERTY KV_FLOOR_OF_${top})
  if(NOT floor)
    set(floor 0)
  endif()
  set(${out} ${floor} PARENT_SCOPE)
endfunction()

# kv_floors(ENTRY...): the floors, lowest first, each "name|folder folder...".
function(kv_floors)
  set(n 0)
  set(groups)
  foreach(entry IN LISTS ARGN)
    math(EXPR n "${n} + 1")
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 folders)
    string(REPLACE " " ";" folders "${folders}")
    set_property(GLOBAL PROPERTY KV_FLOOR_NAME_${n} "${name}")
    foreach(folder IN LISTS folders)
      set_property(GLOBAL PROPERTY KV_FLOOR_OF_${folder} ${n})
      list(APPEND groups ${folder})
    endforeach()
  endforeach()
  set(KV_GROUPS ${groups} PARENT_SCOPE)
endfunction()

function(_kv_test_only target out)
  get_target_property(test ${target} KV_TEST_ONLY)
  set(${out} ${test} PARENT_SCOPE)
endfunction()

# Refuses a library that links (or uses the headers of) a library on a higher floor, or test
# support; writes the include check's description of every target that compiles sources.
function(kv_check_layering)
  _kv_all_targets(${PROJECT_SOURCE_DIR} targets)
  set(errors)
  set(check_dir ${PROJECT_BINARY_DIR}/include-check)
  set(stamps)
  # Owners of every owned folder, for the include check.
  get_property(owned GLOBAL PROPERTY KV_OWNED_FOLDERS)
  list(REMOVE_DUPLICATES owned)
  set(owners_text "")
  foreach(folder IN LISTS owned)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    get_property(owners GLOBAL PROPERTY KV_FOLDER_OWNERS_${key})
    list(JOIN owners " " owners)
    string(APPEND owners_text "${folder}|${owners}\n")
  endforeach()
  file(GENERATE OUTPUT ${check_dir}/owners.txt CONTENT "${owners_text}")

  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    _kv_direct_deps(${target} deps)
    _kv_test_only(${target} test)
    get_target_property(dir ${target} SOURCE_DIR)
    _kv_floor_of(${dir} floor)
    if(NOT test AND floor GREATER 0)
      if(type STREQUAL "EXECUTABLE")
        set(what "a program")
      else()
        set(what "a library")
      endif()
      get_property(floor_name GLOBAL PROPERTY KV_FLOOR_NAME_${floor})
      _kv_direct_deps(${target} floor_deps FLOOR)
      foreach(dep IN LISTS floor_deps)
        _kv_test_only(${dep} dep_test)
        get_target_property(dep_dir ${dep} SOURCE_DIR)
        _kv_floor_of(${dep_dir} dep_floor)
        get_property(dep_floor_name GLOBAL PROPERTY KV_FLOOR_NAME_${dep_floor})
        if(dep_test)
          list(APPEND errors "${target} links the test support ${dep}")
        elseif(dep_floor GREATER floor)
          list(APPEND errors
               "${target} (floor ${floor}, ${floor_name}) uses ${dep} (floor ${dep_floor}, ${dep_floor_name}): ${what} uses only its own floor and the floors below")
        endif()
      endforeach()
    endif()

    # The include check: the targets whose folders the target's own files may include - its own,
    # those it links or uses, and through test support and header-only targets what they link; a
    # test, a benchmark or a fuzz target sees everything it links, directly or not.
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    set(allowed ${target})
    set(queue ${deps})
    while(queue)
      list(POP_FRONT queue dep)
      if(dep IN_LIST allowed)
        continue()
      endif()
      list(APPEND allowed ${dep})
      get_target_property(dep_type ${dep} TYPE)
      _kv_test_only(${dep} dep_test)
      if(test OR dep_type STREQUAL "INTERFACE_LIBRARY" OR dep_test)
        _kv_direct_deps(${dep} more)
        list(APPEND queue ${more})
      endif()
    endwhile()
    get_target_property(sources ${target} SOURCES)
    set(files)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|h)$")
        continue()
      endif()
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
      string(FIND "${source}" "${PROJECT_SOURCE_DIR}/" in_tree)
      if(in_tree EQUAL 0)
        list(APPEND files ${source})
      endif()
    endforeach()
    # The target's own headers: those of its folders, less the sub-folders others own and the test
    # folders (their headers are checked with the test that lives there).
    get_property(folders GLOBAL PROPERTY KV_HEADER_FOLDERS_${target})
    get_target_property(borrowed ${target} KV_BORROWED_FOLDERS)
    get_target_property(test_folder ${target} KV_TEST_FOLDER)
    foreach(folder IN LISTS folders)
      if(folder IN_LIST borrowed AND NOT folder STREQUAL test_folder)
        continue()
      endif()
      file(GLOB_RECURSE headers ${folder}/*.h)
      foreach(header IN LISTS headers)
        file(RELATIVE_PATH below ${folder} ${header})
        if(NOT folder STREQUAL test_folder AND below MATCHES "(^|/)(tests|testsupport)/")
          continue()
        endif()
        get_filename_component(header_dir ${header} DIRECTORY)
        set(foreign OFF)
        set(d ${header_dir})
        while(NOT d STREQUAL folder AND NOT foreign)
          _kv_foreign(${d} ${target} foreign)
          get_filename_component(d ${d} DIRECTORY)
        endwhile()
        if(NOT foreign)
          list(APPEND files ${header})
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES files)
    if(NOT files)
      continue()
    endif()
    list(JOIN allowed " " allowed_text)
    list(JOIN files "\n" files_text)
    if(NOT borrowed)
      set(borrowed "")
    endif()
    list(JOIN borrowed " " borrowed_text)
    if(borrowed_text STREQUAL "")
      set(borrowed_text "-")
    endif()
    if(test)
      set(kind test)
    else()
      set(kind library)
    endif()
    set(manifest ${check_dir}/${target}.txt)
    file(GENERATE OUTPUT ${manifest} CONTENT "${target}\n${kind}\n${allowed_text}\n${borrowed_text}\n${files_text}\n")
    set(stamp ${check_dir}/${target}.checked)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DOWNERS=${check_dir}/owners.txt
              -DSOURCE_ROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp} -P ${KV_CMAKE_DIR}/KvCheckIncludes.cmake
      DEPENDS ${manifest} ${check_dir}/owners.txt ${files} ${KV_CMAKE_DIR}/KvCheckIncludes.cmake
      COMMENT "Checking the includes of ${target}"
      VERBATIM)
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
  endforeach()
  if(errors)
    list(JOIN errors "\n  " text)
    message(FATAL_ERROR "Layering: edges across the floors (kv_floors in CMakeLists.txt):\n  ${text}")
  endif()
  # The checks themselves: planted violations are refused, clean cases accepted.
  if(KV_BUILD_TESTS)
    add_test(NAME build_layering_checks
             COMMAND ${CMAKE_COMMAND} -DKV_CMAKE_DIR=${KV_CMAKE_DIR} -DWORKDIR=${PROJECT_BINARY_DIR}/test-output/build_layering_checks
                     -DGENERATOR=${CMAKE_GENERATOR} -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM} -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                     -P ${KV_CMAKE_DIR}/tests/KvLayeringChecks.cmake)
    kv_test_properties(build_layering_checks unit)
  endif()
endfunction()
