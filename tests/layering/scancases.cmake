# Runs the include scan over one-line files and checks its verdicts: the
# ways round a layer's include root are refused, the usual includes pass.
#   SCAN  the scan script     WORK  a scratch folder
#   WIDGETS_DIR  Qt Widgets' header folder, for the layers without widgets
set(cases
    # verdict | engine layer | layer without widgets | the line
    "refused|OFF|OFF|#include \"../shell/mainwin.h\""
    "refused|OFF|OFF|#  include \"tree/../shell/mainwin.h\""
    "refused|OFF|OFF|#include <QtWebEngineWidgets/QWebEngineView>"
    "refused|OFF|OFF|#include \"QtWebEngineCore/QWebEngineProfile\""
    "refused|ON|OFF|#include \"..\\\\shell\\\\mainwin.h\""
    "passed|ON|OFF|#include <QtWebEngineWidgets/QWebEngineView>"
    "passed|OFF|OFF|#include \"tree/nodemodel.h\""
    "passed|OFF|OFF|#include <QTreeView>"
    "passed|OFF|OFF|// the engine: #include ../web/engine/x.h in a comment"
    "refused|OFF|ON|#include <QDialog>"
    "refused|OFF|ON|#include <QtWidgets/QListWidget>"
    "refused|OFF|ON|#  include \"QTreeView\""
    "passed|OFF|ON|#include <QIcon>"
    "passed|OFF|ON|#include <QAbstractItemModel>"
    "passed|OFF|ON|#include \"web/webframe.h\"")
if(NOT EXISTS "${WIDGETS_DIR}/QDialog")
    message(FATAL_ERROR "WIDGETS_DIR (${WIDGETS_DIR}) is not Qt Widgets' header folder")
endif()
file(MAKE_DIRECTORY ${WORK})
set(failures 0)
set(n 0)
foreach(case IN LISTS cases)
    math(EXPR n "${n} + 1")
    string(REGEX MATCH "^([a-z]+)\\|([A-Z]+)\\|([A-Z]+)\\|(.*)$" _ "${case}")
    set(expected ${CMAKE_MATCH_1})
    set(engine ${CMAKE_MATCH_2})
    set(no_widgets_dir "")
    if(CMAKE_MATCH_3)
        set(no_widgets_dir ${WIDGETS_DIR})
    endif()
    set(line "${CMAKE_MATCH_4}")
    file(WRITE ${WORK}/case${n}.cpp "${line}\n")
    file(WRITE ${WORK}/case${n}.sources "${WORK}/case${n}.cpp\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCES_FILE=${WORK}/case${n}.sources -DENGINE=${engine}
            -DNO_WIDGETS_DIR=${no_widgets_dir} -P ${SCAN}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(result EQUAL 0)
        set(got passed)
    elseif(output MATCHES "wrong-way include")
        set(got refused)
    else()
        set(got "broken: ${output}")
    endif()
    if(got STREQUAL expected)
        message("ok   ${expected} (engine ${engine}, no widgets ${no_widgets_dir}): ${line}")
    else()
        message("FAIL expected ${expected}, got ${got} (engine ${engine}, no widgets ${no_widgets_dir}): ${line}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} scan case(s) failed")
endif()
