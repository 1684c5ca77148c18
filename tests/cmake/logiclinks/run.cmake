# Configures the small tree and expects the layer check to refuse exactly its faulty libraries.
#   cmake -DBINARY_DIR=... -P run.cmake
file(REMOVE_RECURSE "${BINARY_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${BINARY_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(result EQUAL 0)
    message(FATAL_ERROR "the check let a logic library link Qt Widgets:\n${text}")
endif()
foreach(way IN ITEMS "screen_rules -> shared_rules -> dialogs_ui -> Qt6::Widgets"
                     "shared_rules -> dialogs_ui -> Qt6::Widgets"
                     "printing -> Qt6::PrintSupport -> Qt6::Widgets")
    string(FIND "${text}" "${way}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the check did not name \"${way}\":\n${text}")
    endif()
endforeach()
string(FIND "${text}" "clean_pending links no Qt Widgets any more" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say that a pending library is clean:\n${text}")
endif()
if(text MATCHES "clean_rules|clean_ui|printer_window|old_report ->|uses_old_report")
    message(FATAL_ERROR "the check refused a library that is fine:\n${text}")
endif()
