# The table generator and markhall_tables(), shared by the install folders that make tables.
#   markhall_tables(SUBDIR gsk SOURCES gsk.txt fmt60.txt ...) -> ${MARKHALL_DIST}/gsk/gsk.dbf ...
if(NOT TARGET dbf OR NOT TARGET examdata)
    return()
endif()
if(NOT TARGET tablegen)
    add_executable(tablegen ${CMAKE_SOURCE_DIR}/install/tablegen/tablegen.cpp)
    target_link_libraries(tablegen PRIVATE examdata dbf textcodec Qt6::Core)
    set_target_properties(tablegen PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
endif()

function(markhall_tables)
    cmake_parse_arguments(T "" "SUBDIR;TARGET" "SOURCES" ${ARGN})
    set(outputs)
    foreach(src IN LISTS T_SOURCES)
        get_filename_component(stem "${src}" NAME_WE)
        set(out "${MARKHALL_DIST}/${T_SUBDIR}/${stem}.dbf")
        add_custom_command(OUTPUT "${out}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${MARKHALL_DIST}/${T_SUBDIR}"
            COMMAND tablegen "${CMAKE_CURRENT_SOURCE_DIR}/${src}" "${out}"
            DEPENDS tablegen "${CMAKE_CURRENT_SOURCE_DIR}/${src}"
            COMMENT "Generating ${T_SUBDIR}/${stem}.dbf"
            VERBATIM)
        list(APPEND outputs "${out}")
    endforeach()
    add_custom_target(${T_TARGET} ALL DEPENDS ${outputs})
endfunction()
