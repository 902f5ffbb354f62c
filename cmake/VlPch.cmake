# Precompiled Qt headers. A test is one source file that spends
# most of its compile time in the headers of Qt Test, Qt Widgets and, for the
# engine's tests, Qt WebEngine; the layers with many files spend it in Qt
# Widgets. The headers are precompiled once per set of compile flags and
# reused by every file compiled with that set.
#
# GCC uses a precompiled header only when it was made with the same flags and
# the same macros (Qt's module macros, and Qt Test's QT_TESTCASE_* macros that
# name the directory of the test). Otherwise it silently reads the plain
# headers again, so CMake passes -Winvalid-pch and a mismatch shows as a
# warning in the build. Each build tree (dev, asan, ...) makes its own.
#
# Only Qt and standard headers go in: a layer's own headers stay out, so the
# include roots of cmake/VlLayers.cmake still decide what a file may include.

# The Qt Core, Gui and Widgets headers that the layers and their tests use
# most; every layer that gets precompiled headers links Qt Widgets.
set(VL_PCH_WIDGETS_HEADERS
    <QAbstractItemModel> <QAction> <QApplication> <QByteArray> <QClipboard>
    <QDataStream> <QDateTime> <QDialog> <QDir> <QElapsedTimer> <QFile>
    <QFileDialog> <QFileInfo> <QHash> <QIcon> <QKeyEvent> <QLabel> <QLineEdit>
    <QList> <QMainWindow> <QMenu> <QMessageBox> <QPixmap> <QPlainTextEdit>
    <QPointer> <QRegularExpression> <QSplitter> <QStackedLayout> <QStatusBar>
    <QString> <QStringList> <QTimer> <QToolButton> <QTreeView> <QUrl> <QWidget>
    <algorithm> <functional> <memory> <optional> <utility> <vector>)

# For the tests: Qt Test and the network headers of the test
# server as well.
set(VL_PCH_TEST_HEADERS ${VL_PCH_WIDGETS_HEADERS}
    <QTest> <QSignalSpy> <QAbstractItemModelTester> <QProcess> <QTcpServer>
    <QTcpSocket> <QTemporaryDir> <QTextStream>)

# The engine's headers, for the tests on the real engine.
set(VL_PCH_ENGINE_HEADERS
    <QWebEngineHistory> <QWebEnginePage> <QWebEngineProfile> <QWebEngineScript>
    <QWebEngineSettings> <QWebEngineUrlScheme> <QWebEngineUrlSchemeHandler>
    <QWebEngineView>)

# vl_pch_owner(NAME HEADERS <header>... LINK <target>...): a target that only
# precompiles HEADERS with the flags of a file that links the LINK targets.
# Files compiled like that reuse it with vl_pch_use().
function(vl_pch_owner name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS;LINK")
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Precompiled headers only.\n")
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
    target_link_libraries(${name} PRIVATE ${arg_LINK})
    target_precompile_headers(${name} PRIVATE ${arg_HEADERS})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
endfunction()

# vl_pch_use(OWNER TARGET...): the TARGETs compile with OWNER's headers.
function(vl_pch_use owner)
    foreach(target IN LISTS ARGN)
        target_precompile_headers(${target} REUSE_FROM ${owner})
        vl_pch_skip_empty_moc(${target})
    endforeach()
endfunction()

# vl_pch_skip_empty_moc(TARGET): an executable's classes are moc'ed into its
# own source file (#include "tst_x.moc"), which leaves the target's
# mocs_compilation.cpp empty; reading a precompiled header of some hundred
# megabytes for an empty file would cost more than the file itself.
function(vl_pch_skip_empty_moc target)
    get_target_property(type ${target} TYPE)
    get_target_property(automoc ${target} AUTOMOC)
    if(type STREQUAL "EXECUTABLE" AND automoc)
        set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()

# vl_pch_layer(TARGET): a layer's own files compile with the Widgets headers
# precompiled for that layer alone (its flags are its own).
function(vl_pch_layer target)
    target_precompile_headers(${target} PRIVATE ${VL_PCH_WIDGETS_HEADERS})
endfunction()
