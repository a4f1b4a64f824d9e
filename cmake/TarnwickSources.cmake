# Each layer's library takes every source below its folder, so adding a class
# never means editing a shared list.
function(tarnwick_glob_sources out_var)
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    set(${out_var} ${_found} PARENT_SCOPE)
endfunction()
