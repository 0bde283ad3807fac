# q7_add_test(TestName SOURCES a.cpp [b.cpp] LIBS lib... [TIMEOUT s] [ENVIRONMENT K=V...]
#             [LOCALES locale...] [SHARDS n])
# One Qt Test executable per class under test, headless and with a fixed locale so that
# widget tests and number formats behave the same on every machine.
#
# The time-out doubles as ctest's cost: a fresh build folder has no record of how long each test
# took, and without one ctest would start the long tests last, where they alone set how long the
# whole run takes.
function(q7_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT;SHARDS" "SOURCES;LIBS;ENVIRONMENT;LOCALES" ${ARGN})
    # A library that is not a target would only surface as a link error (or, worse, as a
    # system library of that name): a renamed target fails here instead.
    foreach(lib IN LISTS T_LIBS)
        if(NOT TARGET ${lib})
            message(FATAL_ERROR "${name} links ${lib}, which is not a target")
        endif()
    endforeach()
    add_executable(${name} ${T_SOURCES})
    # Qt Test and what the test names, nothing else: a test links only the code it uses.
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    # Tests name every header by its folder, as the code does.
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE
        Q7_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        Q7_BINARY_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    # SHARDS n: the test runs as n processes, ${name}_1of<n> and so on, each taking its share of
    # the rows (tests/support/TestShard.h); the test must use inThisShard() for it.
    if(T_SHARDS)
        if(T_LOCALES)
            message(FATAL_ERROR "${name}: SHARDS and LOCALES do not go together")
        endif()
        foreach(shard RANGE 1 ${T_SHARDS})
            add_test(NAME ${name}_${shard}of${T_SHARDS} COMMAND ${name})
            set_tests_properties(${name}_${shard}of${T_SHARDS} PROPERTIES
                TIMEOUT ${T_TIMEOUT}
                COST ${T_TIMEOUT}
                ENVIRONMENT
                "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;Q7_TEST_SHARD=${shard}/${T_SHARDS};${T_ENVIRONMENT}")
        endforeach()
        return()
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        COST ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;${T_ENVIRONMENT}")
    # LOCALES de_DE fr_FR ...: the same test again on a PC with each of these regional settings,
    # as ${name}_de_DE and so on.
    foreach(locale IN LISTS T_LOCALES)
        add_test(NAME ${name}_${locale} COMMAND ${name})
        set_tests_properties(${name}_${locale} PROPERTIES
            TIMEOUT ${T_TIMEOUT}
            COST ${T_TIMEOUT}
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=${locale}.UTF-8;${T_ENVIRONMENT}")
    endforeach()
endfunction()

# q7_add_fuzzer(name SOURCES ... LIBS ...): a libFuzzer target, only in the fuzz build.
function(q7_add_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
