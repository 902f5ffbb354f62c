# Builds each wrong-way check and fails unless its compile stops at the
# missing header; builds the right-way control and fails unless it compiles.
#   BUILD_DIR  the build tree
#   WRONG_WAY  TARGET=HEADER,TARGET=HEADER,...
#   RIGHT_WAY  targets that must build, comma-separated
string(REPLACE "," ";" WRONG_WAY "${WRONG_WAY}")
string(REPLACE "," ";" RIGHT_WAY "${RIGHT_WAY}")
set(failures 0)
foreach(check IN LISTS WRONG_WAY)
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${check}")
    set(target ${CMAKE_MATCH_1})
    set(header ${CMAKE_MATCH_2})
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" header_pattern "${header}")
    if(result EQUAL 0)
        message("FAIL ${target}: ${header} compiled; the layer reaches a header above it")
        math(EXPR failures "${failures} + 1")
    elseif(NOT output MATCHES "${header_pattern}: No such file or directory|'${header_pattern}' file not found")
        message("FAIL ${target}: the build failed, but not for want of ${header}:\n${output}")
        math(EXPR failures "${failures} + 1")
    else()
        message("ok   ${target}: ${header} is out of reach")
    endif()
endforeach()
foreach(target IN LISTS RIGHT_WAY)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message("FAIL ${target}: the right-way include does not compile:\n${output}")
        math(EXPR failures "${failures} + 1")
    else()
        message("ok   ${target}: compiles")
    endif()
endforeach()
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} layering check(s) failed")
endif()
