# Each layer of the program is a library of its own folder. A layer links the
# layers below it and sees only their headers: its include root holds links to
# its own headers alone (build/layers/<target>/<folder>/<name>.h), so the usual
# #include "tree/nodemodel.h" works in the layers above tree/ and fails to
# compile in the layers below it. Paths are written from the source root.
# Two ways round that root are checked at build time, before the layer
# compiles (VlScanIncludes.cmake): a relative path such as
# "../shell/mainwin.h", and an engine header named through Qt's own include
# root (<QtWebEngineWidgets/...>) in a layer that does not link the engine.
# A layer made with NO_WIDGETS is also refused any Qt Widgets header, which
# its include path may still reach through a layer below it (web/ is made of
# widgets).

set(VL_SCAN_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/VlScanIncludes.cmake)

# Qt Widgets' own header folder (QtWidgets/QDialog, ...): what a NO_WIDGETS
# layer's includes are looked up in.
set(VL_QT_WIDGETS_DIR "")
get_target_property(vl_widgets_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
foreach(dir IN LISTS vl_widgets_dirs)
    if(dir MATCHES "/QtWidgets$" AND EXISTS ${dir}/QDialog)
        set(VL_QT_WIDGETS_DIR ${dir})
    endif()
endforeach()
if(NOT VL_QT_WIDGETS_DIR)
    message(FATAL_ERROR "Qt Widgets' header folder not found in ${vl_widgets_dirs}")
endif()

# vl_include_root(VAR TARGET HEADER...): a fresh include root for TARGET
# holding links to the headers (absolute paths), each under its path from the
# source root; the root's folder goes to VAR.
function(vl_include_root var target)
    set(root ${CMAKE_BINARY_DIR}/layers/${target})
    file(REMOVE_RECURSE ${root})
    foreach(path IN LISTS ARGN)
        file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${path})
        get_filename_component(folder ${root}/${name} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(CREATE_LINK ${path} ${root}/${name} SYMBOLIC)
    endforeach()
    set(${var} ${root} PARENT_SCOPE)
endfunction()

# vl_header_layer(TARGET HEADER...): an INTERFACE library TARGET made of
# headers alone, with an include root that holds just those headers.
function(vl_header_layer target)
    vl_include_root(root ${target} ${ARGN})
    target_include_directories(${target} INTERFACE ${root})
endfunction()

# vl_layer(TARGET [NO_WIDGETS]): gives TARGET its include root, made afresh at
# every configure from the headers among its sources.
function(vl_layer target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_WIDGETS" "" "")
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(headers "")
    foreach(source IN LISTS sources)
        if(source MATCHES "\\.h$")
            get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
            list(APPEND headers ${path})
        endif()
    endforeach()
    vl_include_root(root ${target} ${headers})
    target_include_directories(${target} PUBLIC ${root})

    # The include scan, again whenever one of the layer's files changes.
    set(engine OFF)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(links MATCHES "Qt6::WebEngine")
        set(engine ON)
    endif()
    set(listed "")
    set(paths "")
    foreach(source IN LISTS sources)
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
        string(APPEND listed "${path}\n")
        list(APPEND paths ${path})
    endforeach()
    set(list_file ${CMAKE_BINARY_DIR}/layers/${target}.sources)
    file(CONFIGURE OUTPUT ${list_file} CONTENT "${listed}")
    set(widgets_dir "")
    if(arg_NO_WIDGETS)
        set(widgets_dir ${VL_QT_WIDGETS_DIR})
    endif()
    set(stamp ${CMAKE_BINARY_DIR}/layers/${target}.includes-ok)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DSOURCES_FILE=${list_file} -DENGINE=${engine}
            -DNO_WIDGETS_DIR=${widgets_dir} -DSTAMP=${stamp}
            -P ${VL_SCAN_INCLUDES}
        DEPENDS ${paths} ${list_file} ${VL_SCAN_INCLUDES}
        COMMENT "Checking the includes of ${target}"
        VERBATIM)
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
endfunction()

# vl_layer_sources(VAR FOLDER): the .cpp and .h files directly in FOLDER (not
# in its subfolders), found again when a file is added or removed.
function(vl_layer_sources var folder)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    set(${var} ${sources} PARENT_SCOPE)
endfunction()
