# The build's own files are product code too: lines 3 and 4 are reported.
function(brisca_add_scanner target)
    # TODO: the scanner's library
    message(STATUS "scanning is not built yet")
endfunction()
