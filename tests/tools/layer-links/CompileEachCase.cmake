# cmake -DCOMPILER=<c++> -DROOT=<source root> -DSOURCE=<planted file> -P CompileEachCase.cmake
# Compiles SOURCE once for each "PLANTED == n" case it holds: case 0 must compile, and every
# other case must fail, at a line of SOURCE (the error itself, or where a library template
# that fails was instantiated).
file(STRINGS "${SOURCE}" cases REGEX "^#(el)?if PLANTED == [0-9]+$")
get_filename_component(name "${SOURCE}" NAME)
string(REPLACE "." "\\." name "${name}")
set(faults "")
foreach(line IN LISTS cases)
    string(REGEX REPLACE ".* ([0-9]+)$" "\\1" case "${line}")
    execute_process(
        COMMAND "${COMPILER}" -std=c++20 -fsyntax-only "-I${ROOT}" -DPLANTED=${case} "${SOURCE}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(case EQUAL 0)
        if(NOT result EQUAL 0)
            string(APPEND faults "case 0 does not compile:\n${output}\n")
        endif()
    elseif(result EQUAL 0)
        string(APPEND faults "case ${case} compiles\n")
    elseif(NOT output MATCHES "${name}:[0-9]+:[0-9]+: +(error|required from here|note: in instantiation)")
        string(APPEND faults "case ${case} fails for no line of ${SOURCE}:\n${output}\n")
    endif()
endforeach()
list(LENGTH cases count)
if(count LESS 2)
    string(APPEND faults "no cases found in ${SOURCE}\n")
endif()
if(faults)
    message(FATAL_ERROR "${faults}")
endif()
message(STATUS "${count} cases, each as expected")
