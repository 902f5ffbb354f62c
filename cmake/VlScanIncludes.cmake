# Checks the #include lines of a layer's own files for the two ways round its
# include root: a relative path that climbs out of the file's folder
# ("../shell/mainwin.h"), and, in a layer that does not link the engine, an
# engine header named through Qt's include root (<QtWebEngineWidgets/...>);
# and, given NO_WIDGETS_DIR (Qt Widgets' header folder), any Qt Widgets
# header: <QtWidgets/...> or a class header found in that folder (<QDialog>).
# Run as a script:
#   cmake -DSOURCES_FILE=<file listing the sources, one per line>
#         -DENGINE=ON|OFF [-DNO_WIDGETS_DIR=<folder>]
#         [-DSTAMP=<file touched when all is well>] -P VlScanIncludes.cmake
# Fails, naming each offending line, when any is found.
file(STRINGS "${SOURCES_FILE}" sources)
set(offences "")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        if(line MATCHES "[\"<][^\">]*\\.\\.[/\\\\]")
            string(APPEND offences "${source}: ${line}\n  a relative include leaves the file's folder; include from the source root\n")
        elseif(NOT ENGINE AND line MATCHES "[\"<]QtWebEngine")
            string(APPEND offences "${source}: ${line}\n  this layer does not link the engine\n")
        elseif(NO_WIDGETS_DIR AND line MATCHES "[\"<]QtWidgets[/\\\\]")
            string(APPEND offences "${source}: ${line}\n  this layer holds no widgets\n")
        elseif(NO_WIDGETS_DIR AND line MATCHES "[\"<](Q[A-Za-z0-9_]+)[\">]")
            if(EXISTS "${NO_WIDGETS_DIR}/${CMAKE_MATCH_1}")
                string(APPEND offences "${source}: ${line}\n  this layer holds no widgets\n")
            endif()
        endif()
    endforeach()
endforeach()
if(offences)
    message(FATAL_ERROR "wrong-way include:\n${offences}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
