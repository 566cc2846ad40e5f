# Warnings and sanitizers shared by every target of ours.
add_library(brisca_options INTERFACE)
target_compile_options(brisca_options INTERFACE -Wall -Wextra)
# CI (CI=true in its environment) fails on any warning; a local build only shows them.
if(DEFINED ENV{CI} AND "$ENV{CI}" STREQUAL "true")
    set(brisca_werror_default ON)
else()
    set(brisca_werror_default OFF)
endif()
option(BRISCA_WERROR "Treat warnings in our code as errors" ${brisca_werror_default})
if(BRISCA_WERROR)
    target_compile_options(brisca_options INTERFACE -Werror)
endif()
if(BRISCA_SANITIZE OR BRISCA_FUZZ)
    target_compile_options(brisca_options INTERFACE
        -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
    target_link_options(brisca_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()
if(BRISCA_FUZZ)
    target_compile_options(brisca_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(BRISCA_SANITIZE_THREADS)
    if(BRISCA_SANITIZE OR BRISCA_FUZZ)
        message(FATAL_ERROR "ThreadSanitizer builds alone, without BRISCA_SANITIZE or BRISCA_FUZZ")
    endif()
    target_compile_options(brisca_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(brisca_options INTERFACE -fsanitize=thread)
endif()

# Each floor sees only its own and the lower floors' headers (cmake/floors.py): the build
# keeps for each a tree of links to what it sees, its libraries compile their sources through
# it, and it and the trees the lower floors lend (theirs less the headers they keep to
# themselves) are their only include folders of ours. The trees follow the sources at every
# configure, which a source added or removed in any floor sets off.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(BRISCA_FLOORS_DIR "${PROJECT_BINARY_DIR}/floors")
execute_process(COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/floors.py"
                        "${PROJECT_SOURCE_DIR}" "${BRISCA_FLOORS_DIR}"
                RESULT_VARIABLE brisca_floors_made)
if(NOT brisca_floors_made EQUAL 0)
    message(FATAL_ERROR "cmake/floors.py could not make the floors' include folders")
endif()
include("${BRISCA_FLOORS_DIR}/floors.cmake")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/cmake/floors.py")
foreach(floor IN LISTS BRISCA_FLOORS)
    file(GLOB_RECURSE brisca_floor_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${floor}/*.h"
         "${PROJECT_SOURCE_DIR}/${floor}/*.hpp" "${PROJECT_SOURCE_DIR}/${floor}/*.cpp"
         "${PROJECT_SOURCE_DIR}/${floor}/*.cc")
    # Debug records, sanitizer reports and __FILE__ name the sources, not their links.
    string(REPLACE "/" "-" tree "${floor}")
    target_compile_options(brisca_options INTERFACE
        "-ffile-prefix-map=${BRISCA_FLOOR_TREE_${tree}}/=${PROJECT_SOURCE_DIR}/")
    if(NOT "${BRISCA_FLOOR_LENT_${tree}}" STREQUAL "${BRISCA_FLOOR_TREE_${tree}}")
        target_compile_options(brisca_options INTERFACE
            "-ffile-prefix-map=${BRISCA_FLOOR_LENT_${tree}}/=${PROJECT_SOURCE_DIR}/")
    endif()
endforeach()

# brisca_floor_tree(<variable> <folder>): the tree of the floor that a source folder belongs to.
function(brisca_floor_tree variable folder)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${folder}")
    string(REGEX MATCH "^[^/]+/[^/]+" two "${relative}")
    string(REGEX MATCH "^[^/]+" one "${relative}")
    if(two AND two IN_LIST BRISCA_FLOORS)
        set(floor "${two}")
    elseif(one IN_LIST BRISCA_FLOORS)
        set(floor "${one}")
    else()
        message(FATAL_ERROR "${folder} belongs to no floor")
    endif()
    string(REPLACE "/" "-" tree "${floor}")
    set(${variable} "${BRISCA_FLOOR_TREE_${tree}}" PARENT_SCOPE)
endfunction()

# brisca_in_floor_tree(<variable> <tree> <file>...): the files' links in a floor's tree.
function(brisca_in_floor_tree variable tree)
    set(linked)
    foreach(file IN LISTS ARGN)
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${file}")
        list(APPEND linked "${tree}/${relative}")
    endforeach()
    set(${variable} ${linked} PARENT_SCOPE)
endfunction()

# brisca_layer_library(<name> DIRS <dir>... [LINKS <target>...])
# One static library per layer, made of every source file in the given folders.
# With MOC every header goes through Qt's moc by a rule of its own, so a Qt class added or
# changed later is always seen (automatic moc misses headers that come after the first
# build).
# With UNITY the files compile in batches (tools/check-unity-names.py keeps their file-local
# names apart).
# The files compile through the tree of the floor of the calling folder, and one more unit
# compiles each header of that floor there.
function(brisca_layer_library name)
    cmake_parse_arguments(ARG "MOC;UNITY" "" "DIRS;LINKS" ${ARGN})
    set(own_sources)
    set(own_headers)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
        list(APPEND own_sources ${found})
        file(GLOB found CONFIGURE_DEPENDS "${dir}/*.h")
        list(APPEND own_headers ${found})
    endforeach()
    if(NOT own_sources)
        return() # a layer whose first file has not been written yet
    endif()
    brisca_floor_tree(tree "${CMAKE_CURRENT_SOURCE_DIR}")
    brisca_in_floor_tree(sources "${tree}" ${own_sources})
    brisca_in_floor_tree(headers "${tree}" ${own_headers})
    get_filename_component(tree_name "${tree}" NAME)
    set(headers_unit "${BRISCA_FLOORS_DIR}/headers/${tree_name}.cpp")
    set_source_files_properties("${headers_unit}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    if(ARG_MOC)
        qt6_wrap_cpp(moc_sources ${headers} OPTIONS -nw)
        # Each moc output alone would parse Qt's headers again: one unit includes them all,
        # as Qt's automatic moc does, and the outputs themselves are only its inputs.
        set(bundle "${CMAKE_CURRENT_BINARY_DIR}/${name}_mocs.cpp")
        set(includes "")
        foreach(moc IN LISTS moc_sources)
            string(APPEND includes "#include \"${moc}\"\n")
        endforeach()
        file(CONFIGURE OUTPUT "${bundle}" CONTENT "${includes}")
        set_source_files_properties(${moc_sources} PROPERTIES HEADER_FILE_ONLY ON)
        set_source_files_properties("${bundle}" PROPERTIES OBJECT_DEPENDS "${moc_sources}"
            SKIP_UNITY_BUILD_INCLUSION ON)
        list(APPEND sources ${moc_sources} "${bundle}")
    endif()
    add_library(${name} STATIC ${sources} ${headers} "${headers_unit}")
    if(ARG_UNITY)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${BRISCA_UNITY_BATCH})
        set_property(GLOBAL APPEND PROPERTY BRISCA_BATCHED_TARGETS ${name})
        set_property(GLOBAL APPEND PROPERTY BRISCA_BATCHED_SOURCES ${own_sources}
            "${CMAKE_CURRENT_LIST_FILE}")
    endif()
    # The floors above find the tree this floor lends: its own, less the headers it keeps.
    target_include_directories(${name} PRIVATE "${tree}"
        PUBLIC "${BRISCA_FLOOR_LENT_${tree_name}}")
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE brisca_options)
endfunction()

# Every test has a time limit, so a hang fails in minutes rather than at CTest's 1,500 s. A
# limit stops hangs and measures nothing: it holds many times over for a case on a machine of
# two cores kept busy by three times as many other processes, and no limit is shorter than
# BRISCA_LEAST_TIMEOUT (tools/check-test-timeouts.py). Speed is for bench/. Under the
# sanitizers everything runs several times slower, and the limits grow with it.
set(BRISCA_LEAST_TIMEOUT 300)
# What the whole-tree checks and the longest cases have: ten times and more what they take
# on an idle machine.
set(BRISCA_LONG_TIMEOUT 1800)
if(BRISCA_SANITIZE OR BRISCA_SANITIZE_THREADS)
    set(BRISCA_TIMEOUT_SCALE 3)
else()
    set(BRISCA_TIMEOUT_SCALE 1)
endif()

# brisca_timeout(<variable> <seconds>): the limit a test of that many seconds has in this build.
function(brisca_timeout variable seconds)
    math(EXPR scaled "${seconds} * ${BRISCA_TIMEOUT_SCALE}")
    set(${variable} ${scaled} PARENT_SCOPE)
endfunction()

# brisca_check(NAME <name> COMMAND <command>... [TIMEOUT <seconds>])
# A CTest case that runs one command (the source checks of tools/), with the least limit
# unless TIMEOUT says otherwise.
function(brisca_check)
    cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "COMMAND" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT ${BRISCA_LEAST_TIMEOUT})
    endif()
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
    brisca_timeout(limit ${ARG_TIMEOUT})
    set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${limit})
endfunction()

# brisca_test_suite(<name> DIRS <dir>... LINKS <target>... [TIMEOUT <seconds>]
#                   [SLOW <case>... SLOW_TIMEOUT <seconds>])
# One GoogleTest program per layer; every case is registered with CTest, and a case that
# takes longer than TIMEOUT (the least limit unless given) fails instead of holding up the
# run. The cases named in SLOW (GoogleTest names, Suite.Case, wildcards allowed) have
# SLOW_TIMEOUT.
function(brisca_test_suite name)
    cmake_parse_arguments(ARG "" "TIMEOUT;SLOW_TIMEOUT" "DIRS;LINKS;SLOW" ${ARGN})
    set(sources)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources OR NOT TARGET ${ARG_LINKS})
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} brisca_testsupport GTest::gtest_main GTest::gmock brisca_options)
    # A test file's own code is mostly GoogleTest's expanded assertions, whose optimisation and
    # variable-level debug records cost more to compile than the whole run of the cases; the
    # layers under test keep the build's own level. Line tables stay, so a failure's or a
    # sanitizer's stack shows every test frame with its file and line.
    target_compile_options(${name} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O1;-g1>")
    # In a batch the test files are headers to the compiler, which would take their
    # anonymous-namespace fixtures under TEST_F for types leaking out of a header.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    # Most of a test file's compile time goes to parsing GoogleTest, Qt and the fakes, so
    # the files compile in batches that parse them once. File-local names must then differ
    # between the files of one program (tools/check-unity-names.py).
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
        UNITY_BUILD_BATCH_SIZE ${BRISCA_UNITY_BATCH})
    set_property(GLOBAL APPEND PROPERTY BRISCA_BATCHED_TARGETS ${name})
    set_property(GLOBAL APPEND PROPERTY BRISCA_BATCHED_SOURCES ${sources})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT ${BRISCA_LEAST_TIMEOUT})
    endif()
    brisca_timeout(limit ${ARG_TIMEOUT})
    # Each case is labelled with its program, so that a pass can run some programs alone.
    set(environment ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name})
    # The cases this build cannot run (BRISCA_SKIPPED_CASES) are left out by name.
    list(JOIN BRISCA_SKIPPED_CASES ":" skipped)
    if(NOT ARG_SLOW)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${BRISCA_LEAST_TIMEOUT}
            TEST_FILTER "-${skipped}" PROPERTIES ${environment} TIMEOUT ${limit})
        return()
    endif()
    if(NOT ARG_SLOW_TIMEOUT)
        message(FATAL_ERROR "brisca_test_suite(${name}): SLOW cases need a SLOW_TIMEOUT")
    endif()
    list(JOIN ARG_SLOW ":" slow)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${BRISCA_LEAST_TIMEOUT}
        TEST_FILTER "-${slow}:${skipped}" PROPERTIES ${environment} TIMEOUT ${limit})
    brisca_timeout(slow_limit ${ARG_SLOW_TIMEOUT})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${BRISCA_LEAST_TIMEOUT}
        TEST_FILTER "${slow}-${skipped}" TEST_LIST ${name}_SLOW_TESTS
        PROPERTIES ${environment} TIMEOUT ${slow_limit})
endfunction()

# brisca_check_include_floors(<folder>...)
# Runs tools/check-includes.py on the source tree whenever a file of the floors' folders
# changes, and makes every library and program added so far wait for it, so that an include
# of FFmpeg outside its floor, which the floors' trees cannot keep out, stops the build with
# the check's message.
function(brisca_check_include_floors)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(sources)
    foreach(folder IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.h"
            "${PROJECT_SOURCE_DIR}/${folder}/*.hpp" "${PROJECT_SOURCE_DIR}/${folder}/*.cpp"
            "${PROJECT_SOURCE_DIR}/${folder}/*.cc")
        list(APPEND sources ${found})
    endforeach()
    set(stamp "${PROJECT_BINARY_DIR}/include-floors.checked")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tools/check-includes.py"
                "${PROJECT_SOURCE_DIR}"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS "${PROJECT_SOURCE_DIR}/tools/check-includes.py" ${sources}
        COMMENT "Checking that FFmpeg's headers are included in platform/media alone")
    add_custom_target(include_floors_checked DEPENDS "${stamp}")
    brisca_wait_for_include_floors("${PROJECT_SOURCE_DIR}")
endfunction()

function(brisca_wait_for_include_floors folder)
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            add_dependencies(${target} include_floors_checked)
        endif()
    endforeach()
    get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        brisca_wait_for_include_floors("${subfolder}")
    endforeach()
endfunction()
