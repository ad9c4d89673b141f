cmake_minimum_required(VERSION 3.25)
# The layering checks refuse what they must and let a clean tree through (CTest build_layering_checks).
#   cmake -DKV_CMAKE_DIR=<cmake/> -DWORKDIR=<scratch> -DGENERATOR=<generator> [-DMAKE_PROGRAM=<path>]
#         [-DCXX_COMPILER=<path>] -P KvLayeringChecks.cmake
# The include check (KvCheckIncludes.cmake) runs on planted files; the floor check and the include
# check in a build run on a small project of two floors, "low" below "high", built in WORKDIR.

set(failures)

# expect(NAME SHOULD_FAIL RESULT OUTPUT [PATTERN...]): a case fails or passes as it should, and a
# refusal names every PATTERN (regular expressions).
function(expect name should_fail result output)
  if(should_fail AND result EQUAL 0)
    set(failures "${failures}\n${name}: accepted, should be refused" PARENT_SCOPE)
    return()
  endif()
  if(NOT should_fail AND NOT result EQUAL 0)
    set(failures "${failures}\n${name}: refused, should be accepted:\n${output}" PARENT_SCOPE)
    return()
  endif()
  foreach(pattern IN LISTS ARGN)
    if(NOT output MATCHES "${pattern}")
      set(failures "${failures}\n${name}: the output lacks \"${pattern}\":\n${output}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(STATUS "${name}: ${result}")
endfunction()

file(REMOVE_RECURSE ${WORKDIR})

# --- The include check on planted files -------------------------------------------------------
# A tree of two libraries: Low owns low/ (low/sub/ among it), High owns high/; High links Low.
set(tree ${WORKDIR}/includes)
file(WRITE ${tree}/low/Low.h "#pragma once\n")
file(WRITE ${tree}/low/sub/Deep.h "#pragma once\n")
file(WRITE ${tree}/high/High.h "#pragma once\n")
file(WRITE ${tree}/high/tests/Fake.h "#pragma once\n")
file(WRITE ${tree}/owners.txt "${tree}/low|Low\n${tree}/high|High\n")

# include_case(NAME KIND TARGET ALLOWED LINE SHOULD_FAIL PATTERN...): FILE (below TARGET's folder)
# holds LINE; the check runs for TARGET, which may include the headers of ALLOWED.
function(include_case name kind target allowed file line should_fail)
  set(source ${tree}/${file})
  file(WRITE ${source} "// planted\n${line}\nint planted = 0;\n")
  file(WRITE ${tree}/${name}.manifest "${target}\n${kind}\n${allowed}\n-\n${source}\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${tree}/${name}.manifest -DOWNERS=${tree}/owners.txt -DSOURCE_ROOT=${tree}
            -DSTAMP=${tree}/${name}.checked -P ${KV_CMAKE_DIR}/KvCheckIncludes.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE ${source})
  expect("include ${name}" ${should_fail} "${result}" "${out}${err}" ${ARGN})
  if(NOT result EQUAL 0 AND EXISTS ${tree}/${name}.checked)
    set(failures "${failures}\ninclude ${name}: refused, yet the stamp was written")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

include_case(root_relative library High "High Low" high/A.cpp "#include \"low/Low.h\"" OFF)
include_case(own_folder library High "High Low" high/A.cpp "#include \"high/High.h\"" OFF)
include_case(angle_root_relative library High "High Low" high/A.cpp "#include <low/sub/Deep.h>" OFF)
include_case(system_header library High "High Low" high/A.cpp "#include <sys/types.h>" OFF)
include_case(parent_folder library High "High Low" high/A.cpp "#include \"../low/Low.h\"" ON
             "relative to the including file" "high/A.cpp includes \"\\.\\./low/Low.h\"")
include_case(parent_folder_unlinked library Low "Low" low/A.cpp "#include \"../high/High.h\"" ON
             "relative to the including file")
include_case(current_folder library High "High Low" high/A.cpp "#include \"./High.h\"" ON
             "relative to the including file" "\"\\./High.h\"")
include_case(inner_parent library High "High Low" high/A.cpp "#include \"low/sub/../Low.h\"" ON
             "relative to the including file")
include_case(angle_parent library High "High Low" high/A.cpp "#include <../low/Low.h>" ON
             "relative to the including file")
include_case(below_own_folder library Low "Low" low/A.cpp "#include \"sub/Deep.h\"" ON
             "relative to the including file" "low/A.cpp includes \"sub/Deep.h\"")
include_case(test_folder_below library High "High Low" high/A.cpp "#include \"tests/Fake.h\"" ON
             "relative to the including file")
include_case(forbidden_edge library Low "Low" low/A.cpp "#include \"high/High.h\"" ON
             "forbidden edge" "a header of High, which Low does not link")
include_case(angle_forbidden_edge library Low "Low" low/A.cpp "#include <high/High.h>" ON
             "forbidden edge" "a header of High, which Low does not link")
include_case(test_header library High "High Low" high/A.cpp "#include \"high/tests/Fake.h\"" ON
             "a test folder's header")
include_case(test_header_in_test test HighTest "HighTest High Low" high/tests/A.cpp "#include \"high/tests/Fake.h\"" OFF)

# --- The floor check and the include check in a build -------------------------------------------
# make_project(NAME LOW HIGH): a project whose folder low/ (floor 1) and high/ (floor 2) hold the
# CMake code LOW and HIGH; both folders have a library (Low, High) and a program (low_tool, high_tool).
function(make_project name low high)
  set(src ${WORKDIR}/${name}/src)
  file(WRITE ${src}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(KvLayeringCase LANGUAGES CXX)
include(${KV_CMAKE_DIR}/KvLayers.cmake)
kv_floors(\"low floor|low\" \"high floor|high\")
add_subdirectory(low)
add_subdirectory(high)
kv_make_header_roots()
kv_check_layering()
")
  foreach(floor IN ITEMS low high)
    string(SUBSTRING ${floor} 0 1 initial)
    string(TOUPPER ${initial} initial)
    string(SUBSTRING ${floor} 1 -1 rest)
    set(lib ${initial}${rest})
    file(WRITE ${src}/${floor}/${lib}.h "#pragma once\nint ${floor}Value();\n")
    file(WRITE ${src}/${floor}/${lib}.cpp "#include \"${floor}/${lib}.h\"\nint ${floor}Value() { return 1; }\n")
    file(WRITE ${src}/${floor}/Tool.cpp "#include \"${floor}/${lib}.h\"\nint main() { return ${floor}Value() - 1; }\n")
    file(WRITE ${src}/${floor}/CMakeLists.txt "add_library(${lib} STATIC ${lib}.cpp)
kv_headers(${lib})
add_executable(${floor}_tool Tool.cpp)
target_link_libraries(${floor}_tool PRIVATE ${lib})
kv_headers(${floor}_tool)
${${floor}}
")
  endforeach()
endfunction()

set(generator_args -G ${GENERATOR})
if(MAKE_PROGRAM)
  list(APPEND generator_args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
if(CXX_COMPILER)
  list(APPEND generator_args -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()

function(configure name)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORKDIR}/${name}/src -B ${WORKDIR}/${name}/build ${generator_args}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(result ${result} PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

function(build name)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORKDIR}/${name}/build
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(result ${result} PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

# Clean: links downwards, plain and wrapped, a library handing a lower floor on to its users, a
# program of the high floor using both floors.
make_project(clean
  "add_library(LowBase INTERFACE)
target_link_libraries(Low PUBLIC $<BUILD_INTERFACE:LowBase>)"
  "target_link_libraries(High PRIVATE $<BUILD_INTERFACE:Low> INTERFACE $<LINK_ONLY:Low>)
target_link_libraries(high_tool PRIVATE Low $<$<CONFIG:Debug>:Low>)
add_library(HighView INTERFACE)
target_link_libraries(HighView INTERFACE $<TARGET_NAME:High> Low)
add_library(LowAlias ALIAS Low)
target_link_libraries(high_tool PRIVATE LowAlias HighView)")
configure(clean)
expect("floors clean" OFF "${result}" "${output}")
if(result EQUAL 0)
  build(clean)
  expect("build clean" OFF "${result}" "${output}" "Checking the includes of High")
  # A relative include planted in the built project: the next build refuses it before compiling.
  file(WRITE ${WORKDIR}/clean/src/high/High.cpp "#include \"../low/Low.h\"\nint highValue() { return lowValue(); }\n")
  build(clean)
  expect("build relative include" ON "${result}" "${output}" "relative to the including file"
         "high/High.cpp includes \"\\.\\./low/Low.h\"")
endif()

# Every way up the floors, each from its own target of the low floor (each named in the refusal).
make_project(upwards
  "add_library(LowBuildInterface STATIC Low.cpp)
target_link_libraries(LowBuildInterface PRIVATE $<BUILD_INTERFACE:High>)
add_library(LowLinkOnly STATIC Low.cpp)
target_link_libraries(LowLinkOnly PUBLIC $<LINK_ONLY:High>)
add_library(LowTargetName STATIC Low.cpp)
target_link_libraries(LowTargetName PRIVATE $<TARGET_NAME:High>)
add_library(LowCondition STATIC Low.cpp)
target_link_libraries(LowCondition PRIVATE $<$<CONFIG:Debug>:High>)
add_library(LowNested STATIC Low.cpp)
target_link_libraries(LowNested PRIVATE $<BUILD_INTERFACE:$<$<BOOL:1>:$<LINK_ONLY:High>>>)
add_library(LowHandsOn STATIC Low.cpp)
target_link_libraries(LowHandsOn INTERFACE High)
add_library(LowHeaderOnly INTERFACE)
target_link_libraries(LowHeaderOnly INTERFACE $<BUILD_INTERFACE:High>)
add_library(LowViaAlias STATIC Low.cpp)
target_link_libraries(LowViaAlias PRIVATE HighAlias)
add_library(LowViaScopedAlias STATIC Low.cpp)
target_link_libraries(LowViaScopedAlias PRIVATE $<BUILD_INTERFACE:Kv::High>)
add_executable(low_program Tool.cpp)
target_link_libraries(low_program PRIVATE Low High)
add_executable(low_program_wrapped Tool.cpp)
target_link_libraries(low_program_wrapped PRIVATE Low $<BUILD_INTERFACE:High>)"
  "add_library(HighAlias ALIAS High)
add_library(Kv::High ALIAS High)")
configure(upwards)
set(edges)
foreach(from IN ITEMS LowBuildInterface LowLinkOnly LowTargetName LowCondition LowNested LowHandsOn LowHeaderOnly
                      LowViaAlias LowViaScopedAlias)
  list(APPEND edges "${from} \\(floor 1, low floor\\) uses High \\(floor 2, high floor\\): a library uses only")
endforeach()
foreach(from IN ITEMS low_program low_program_wrapped)
  list(APPEND edges "${from} \\(floor 1, low floor\\) uses High \\(floor 2, high floor\\): a program uses only")
endforeach()
expect("floors upwards" ON "${result}" "${output}" "Layering: edges across the floors" ${edges})
if(output MATCHES "(low_tool|[^_]Low) \\(floor")
  set(failures "${failures}\nfloors upwards: a target that keeps to its floor is named:\n${output}")
endif()

if(failures)
  message(FATAL_ERROR "The layering checks do not hold:${failures}")
endif()
message(STATUS "The layering checks refuse every planted violation and accept the clean cases")
