# Checks the #include lines of a layer's own files for the two ways round its
# include root: a relative path that climbs out of the file's folder
# ("../shell/mainwin.h"), and, in a layer that does not link the engine, an
# engine header named through Qt's include root (<QtWebEngineWidgets/...>).
# Run as a script:
#   cmake -DSOURCES_FILE=<file listing the sources, one per line>
#         -DENGINE=ON|OFF [-DSTAMP=<file touched when all is well>]
#         -P VlScanIncludes.cmake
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
        endif()
    endforeach()
endforeach()
if(offences)
    message(FATAL_ERROR "wrong-way include:\n${offences}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
