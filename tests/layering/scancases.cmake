# Runs the include scan over one-line files and checks its verdicts: the
# ways round a layer's include root are refused, the usual includes pass.
#   SCAN  the scan script     WORK  a scratch folder
set(cases
    # verdict | engine layer | the line
    "refused|OFF|#include \"../shell/mainwin.h\""
    "refused|OFF|#  include \"tree/../shell/mainwin.h\""
    "refused|OFF|#include <QtWebEngineWidgets/QWebEngineView>"
    "refused|OFF|#include \"QtWebEngineCore/QWebEngineProfile\""
    "refused|ON|#include \"..\\\\shell\\\\mainwin.h\""
    "passed|ON|#include <QtWebEngineWidgets/QWebEngineView>"
    "passed|OFF|#include \"tree/nodemodel.h\""
    "passed|OFF|#include <QTreeView>"
    "passed|OFF|// the engine: #include ../web/engine/x.h in a comment")
file(MAKE_DIRECTORY ${WORK})
set(failures 0)
set(n 0)
foreach(case IN LISTS cases)
    math(EXPR n "${n} + 1")
    string(REGEX MATCH "^([a-z]+)\\|([A-Z]+)\\|(.*)$" _ "${case}")
    set(expected ${CMAKE_MATCH_1})
    set(engine ${CMAKE_MATCH_2})
    set(line "${CMAKE_MATCH_3}")
    file(WRITE ${WORK}/case${n}.cpp "${line}\n")
    file(WRITE ${WORK}/case${n}.sources "${WORK}/case${n}.cpp\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCES_FILE=${WORK}/case${n}.sources -DENGINE=${engine}
            -P ${SCAN}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(result EQUAL 0)
        set(got passed)
    elseif(output MATCHES "wrong-way include")
        set(got refused)
    else()
        set(got "broken: ${output}")
    endif()
    if(got STREQUAL expected)
        message("ok   ${expected} (engine ${engine}): ${line}")
    else()
        message("FAIL expected ${expected}, got ${got} (engine ${engine}): ${line}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} scan case(s) failed")
endif()
