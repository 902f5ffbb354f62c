# Spell-checking dictionaries: Qt WebEngine reads .bdic files, which its tool
# qwebengine_convert_dict (Debian: qt6-webengine-dev-tools) makes from a
# hunspell .dic/.aff pair (Debian: hunspell-en-us and the other hunspell-*
# packages, in /usr/share/hunspell). US English and every other hunspell
# dictionary named like de_DE on the build machine are converted into
# <build>/qtwebengine_dictionaries, beside the program, where the engine finds
# them; installed to share/vestaline/qtwebengine_dictionaries, where the
# program points the engine (web/engine/enginesettingsimpl.h). Without the
# tool or US English the program builds and checks no spelling.
#
# Sets VL_DICTIONARY_DIR (the build's folder) and, when there is something to
# convert, the target vl_dictionaries.

set(VL_DICTIONARY_DIR ${CMAKE_BINARY_DIR}/qtwebengine_dictionaries)
set(VL_HUNSPELL_DIR /usr/share/hunspell CACHE PATH "Where the hunspell dictionaries to convert are")

set(vl_convert_hints /usr/lib/qt6/libexec)
if(TARGET Qt6::qwebengine_convert_dict)
    get_target_property(vl_convert_tool Qt6::qwebengine_convert_dict LOCATION)
    get_filename_component(vl_convert_tool_dir "${vl_convert_tool}" DIRECTORY)
    list(PREPEND vl_convert_hints ${vl_convert_tool_dir})
endif()
if(QT6_INSTALL_PREFIX AND QT6_INSTALL_LIBEXECS)
    list(APPEND vl_convert_hints ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_LIBEXECS})
endif()
find_program(VL_CONVERT_DICT qwebengine_convert_dict HINTS ${vl_convert_hints} NO_CACHE)

if(NOT VL_CONVERT_DICT OR NOT EXISTS "${VL_CONVERT_DICT}")
    message(WARNING "qwebengine_convert_dict not found (Debian: qt6-webengine-dev-tools): "
                    "Vestaline is built without spell checking.")
    return()
endif()
if(NOT EXISTS ${VL_HUNSPELL_DIR}/en_US.dic OR NOT EXISTS ${VL_HUNSPELL_DIR}/en_US.aff)
    message(WARNING "No US English hunspell dictionary in ${VL_HUNSPELL_DIR} (Debian: hunspell-en-us): "
                    "Vestaline is built without spell checking.")
    return()
endif()

file(GLOB vl_hunspell_dics CONFIGURE_DEPENDS ${VL_HUNSPELL_DIR}/*.dic)
set(vl_bdics "")
foreach(dic IN LISTS vl_hunspell_dics)
    get_filename_component(name ${dic} NAME_WE)
    string(REGEX REPLACE "\\.dic$" ".aff" aff ${dic})
    if(NOT name MATCHES "^[a-z][a-z][a-z]?_[A-Z][A-Z]$" OR NOT EXISTS ${aff})
        continue()
    endif()
    # The engine names its dictionaries as BCP 47 does: en-US.
    string(REPLACE "_" "-" language ${name})
    set(bdic ${VL_DICTIONARY_DIR}/${language}.bdic)
    add_custom_command(OUTPUT ${bdic}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VL_DICTIONARY_DIR}
        COMMAND ${VL_CONVERT_DICT} ${dic} ${bdic} > ${CMAKE_BINARY_DIR}/CMakeFiles/convert-${language}.log
        DEPENDS ${dic} ${aff}
        COMMENT "Converting the ${language} spelling dictionary"
        VERBATIM)
    list(APPEND vl_bdics ${bdic})
endforeach()

add_custom_target(vl_dictionaries ALL DEPENDS ${vl_bdics})
install(FILES ${vl_bdics} DESTINATION share/vestaline/qtwebengine_dictionaries)
