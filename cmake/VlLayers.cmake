# Each layer of the program is a library of its own folder. A layer links the
# layers below it and sees only their headers: its include root holds links to
# its own headers alone (build/layers/<target>/<folder>/<name>.h), so the usual
# #include "tree/nodemodel.h" works in the layers above tree/ and fails to
# compile in the layers below it. Paths are written from the source root;
# nothing includes by a relative path such as "../shell/mainwin.h".

# vl_layer(TARGET): gives TARGET its include root, made afresh at every
# configure from the headers among its sources.
function(vl_layer target)
    set(root ${CMAKE_BINARY_DIR}/layers/${target})
    file(REMOVE_RECURSE ${root})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.h$")
            continue()
        endif()
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
        file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${path})
        get_filename_component(folder ${root}/${name} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(CREATE_LINK ${path} ${root}/${name} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC ${root})
endfunction()

# vl_layer_sources(VAR FOLDER): the .cpp and .h files directly in FOLDER (not
# in its subfolders), found again when a file is added or removed.
function(vl_layer_sources var folder)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    set(${var} ${sources} PARENT_SCOPE)
endfunction()
