# Warnings and sanitizers shared by every target of ours.
add_library(brisca_options INTERFACE)
target_compile_options(brisca_options INTERFACE -Wall -Wextra)
if(BRISCA_SANITIZE OR BRISCA_FUZZ)
    target_compile_options(brisca_options INTERFACE
        -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
    target_link_options(brisca_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()
if(BRISCA_FUZZ)
    target_compile_options(brisca_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# brisca_layer_library(<name> DIRS <dir>... [LINKS <target>...])
# One static library per layer, made of every source file in the given folders.
# With MOC every header goes through Qt's moc by a rule of its own, so a Qt class added or
# changed later is always seen (automatic moc misses headers that come after the first
# build).
function(brisca_layer_library name)
    cmake_parse_arguments(ARG "MOC" "" "DIRS;LINKS" ${ARGN})
    set(sources)
    set(headers)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
        list(APPEND sources ${found})
        file(GLOB found CONFIGURE_DEPENDS "${dir}/*.h")
        list(APPEND headers ${found})
    endforeach()
    if(NOT sources)
        return() # a layer whose first file has not been written yet
    endif()
    if(ARG_MOC)
        qt6_wrap_cpp(moc_sources ${headers} OPTIONS -nw)
        list(APPEND sources ${moc_sources})
    endif()
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE brisca_options)
endfunction()

# brisca_test_suite(<name> DIRS <dir>... LINKS <target>...)
# One GoogleTest program per layer; every case is registered with CTest.
function(brisca_test_suite name)
    cmake_parse_arguments(ARG "" "" "DIRS;LINKS" ${ARGN})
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
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
