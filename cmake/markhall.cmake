# Helpers shared by every module's CMakeLists.txt.

# A program placed in the program folder, optionally in a sub-folder of it.
#   markhall_program(calbench SUBDIR dsp_test SOURCES ... LIBS ...)
function(markhall_program name)
    cmake_parse_arguments(P "" "SUBDIR" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${P_SOURCES})
    target_link_libraries(${name} PRIVATE ${P_LIBS})
    set(dir "${MARKHALL_DIST}")
    if(P_SUBDIR)
        set(dir "${MARKHALL_DIST}/${P_SUBDIR}")
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${dir}")
endfunction()

# A GoogleTest program; every test runs offscreen with the build's program folder known.
# GUI makes a QApplication (widgets) instead of a QCoreApplication before the tests run.
#   markhall_test(test_dbf [GUI] [SERIAL] SOURCES ... LIBS ... [ENV "A=1;B=2"])
function(markhall_test name)
    cmake_parse_arguments(T "GUI;SERIAL" "" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    if(T_GUI)
        set(main markhall_testmain_gui)
    else()
        set(main markhall_testmain)
    endif()
    target_link_libraries(${name} PRIVATE ${T_LIBS} markhall_testsupport ${main} GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        MARKHALL_DIST="${MARKHALL_DIST}"
        MARKHALL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        MARKHALL_BINARY_DIR="${CMAKE_BINARY_DIR}"
        TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    # gtest_discover_tests splits a list-valued ENVIRONMENT, so the variables are set by a
    # generated source before main() instead.
    if(T_ENV)
        set(env_src "${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cpp")
        set(body "#include <QByteArray>\nnamespace {\nstruct TestEnv {\n    TestEnv()\n    {\n")
        foreach(kv IN LISTS T_ENV)
            string(FIND "${kv}" "=" eq)
            string(SUBSTRING "${kv}" 0 ${eq} key)
            math(EXPR vstart "${eq} + 1")
            string(SUBSTRING "${kv}" ${vstart} -1 value)
            string(APPEND body "        qputenv(R\"(${key})\", QByteArray(R\"(${value})\"));\n")
        endforeach()
        string(APPEND body "    }\n} testEnv;\n}\n")
        file(GENERATE OUTPUT "${env_src}" CONTENT "${body}")
        target_sources(${name} PRIVATE "${env_src}")
    endif()
    # SERIAL: a test of timing against a paced peer runs alone, not among a busy ctest -j.
    set(serial)
    if(T_SERIAL)
        set(serial RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600 ${serial})
endfunction()

# A fuzz target: with MARKHALL_FUZZ (clang) a libFuzzer binary; in the normal build the same
# entry point is linked to a replay driver and run over its seed folder as a regression test.
#   markhall_fuzzer(fuzz_dbf SOURCES fuzz_dbf.cpp LIBS dbf SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds)
# SEEDS may name several folders (installed files serve as seeds as they are).
function(markhall_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    if(MARKHALL_FUZZ)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -g)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzzers")
        if(F_SEEDS)
            list(JOIN F_SEEDS " " seeds)
            file(WRITE "${CMAKE_BINARY_DIR}/fuzzers/${name}.seeds" "${seeds}")
        endif()
    else()
        target_sources(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/fuzz_replay.cpp")
        if(MARKHALL_TESTS AND F_SEEDS)
            add_test(NAME ${name}_replay COMMAND ${name} ${F_SEEDS})
        endif()
    endif()
endfunction()

# Build a target's own sources with AddressSanitizer (for buffer-guard tests).
function(markhall_asan name)
    target_compile_options(${name} PRIVATE -fsanitize=address -fno-omit-frame-pointer)
    target_link_options(${name} PRIVATE -fsanitize=address)
endfunction()
