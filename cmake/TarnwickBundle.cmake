# Application bundles in the build tree, laid out as the programs are installed:
#   <name>.app/Contents/Info.plist
#   <name>.app/Contents/MacOS/<executable>
#   <name>.app/Contents/Resources/<every resource file, sub-folders kept>
#
# tarnwick_add_bundle(<target> NAME <name> INFO_PLIST <file> RESOURCES_DIR <dir>
#                     [DESTINATION <folder>] [EXCLUDE <regex>...])
#   Makes the custom target <target> (built by default) that assembles the
#   bundle <DESTINATION>/<name>.app (DESTINATION defaults to the top of the
#   build tree; a login item goes into another bundle's Contents/Library/LoginItems).
#   Info.plist is configured with @VAR@ substitution. Every file below
#   RESOURCES_DIR is copied into Resources/ except the Info.plist, CMakeLists.txt
#   and paths (relative to RESOURCES_DIR) matching an EXCLUDE regex. The glob is
#   re-checked at each build, so new resources need no list.
#   The bundle's folder is the target's property TARNWICK_BUNDLE_DIR.
#
# tarnwick_bundle_executable(<bundle target> <executable target>)
#   Builds the executable into the bundle's Contents/MacOS/.
function(tarnwick_add_bundle target)
    cmake_parse_arguments(ARG "" "NAME;INFO_PLIST;RESOURCES_DIR;DESTINATION" "EXCLUDE" ${ARGN})
    if(NOT ARG_NAME OR NOT ARG_INFO_PLIST OR NOT ARG_RESOURCES_DIR)
        message(FATAL_ERROR "tarnwick_add_bundle(${target}) needs NAME, INFO_PLIST and RESOURCES_DIR")
    endif()
    if(NOT ARG_DESTINATION)
        set(ARG_DESTINATION ${CMAKE_BINARY_DIR})
    endif()
    get_filename_component(_plist ${ARG_INFO_PLIST} ABSOLUTE)
    get_filename_component(_resources ${ARG_RESOURCES_DIR} ABSOLUTE)
    set(_bundle ${ARG_DESTINATION}/${ARG_NAME}.app)

    configure_file(${_plist} ${_bundle}/Contents/Info.plist @ONLY)
    file(MAKE_DIRECTORY ${_bundle}/Contents/MacOS ${_bundle}/Contents/Resources)

    file(GLOB_RECURSE _files CONFIGURE_DEPENDS RELATIVE ${_resources} ${_resources}/*)
    set(_outputs)
    foreach(_file ${_files})
        set(_skip FALSE)
        if(_resources STREQUAL "${CMAKE_CURRENT_SOURCE_DIR}" AND _file STREQUAL "CMakeLists.txt")
            set(_skip TRUE)
        endif()
        if("${_resources}/${_file}" STREQUAL "${_plist}")
            set(_skip TRUE)
        endif()
        foreach(_pattern ${ARG_EXCLUDE})
            if(_file MATCHES "${_pattern}")
                set(_skip TRUE)
            endif()
        endforeach()
        if(_skip)
            continue()
        endif()
        set(_out ${_bundle}/Contents/Resources/${_file})
        add_custom_command(OUTPUT ${_out}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_resources}/${_file} ${_out}
            DEPENDS ${_resources}/${_file}
            COMMENT "Bundle ${ARG_NAME}: ${_file}"
            VERBATIM)
        list(APPEND _outputs ${_out})
    endforeach()
    add_custom_target(${target} ALL DEPENDS ${_outputs} ${_bundle}/Contents/Info.plist)
    set_target_properties(${target} PROPERTIES TARNWICK_BUNDLE_DIR ${_bundle})
endfunction()

function(tarnwick_bundle_executable bundle_target executable_target)
    get_target_property(_bundle ${bundle_target} TARNWICK_BUNDLE_DIR)
    set_target_properties(${executable_target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${_bundle}/Contents/MacOS)
    add_dependencies(${executable_target} ${bundle_target})
endfunction()
