# Precompiled Qt headers: one for the program's floors and one for the
# tests, each built once and reused by every target of its kind.
#
# GCC takes a precompiled header only where the code model flag (-fPIC for
# libraries, -fPIE for programs) is the same and every macro the header was
# made under is defined alike; further macros do not matter. So the floors'
# header is made under QtCore's macro alone (a floor may link fewer Qt
# modules than another), the tests' under all the modules they link, which
# QtTest's headers read. A target whose macros differ compiles without it,
# as before. Clang (the fuzz build) refuses rather than falls back, so the
# headers are GCC's only.
option(DORSEL_PCH "Precompile the Qt headers the code includes most" ON)
if(DORSEL_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(DORSEL_USE_PCH ON)
else()
    set(DORSEL_USE_PCH OFF)
endif()

if(DORSEL_USE_PCH)
    add_library(DorselFloorPch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
    target_link_libraries(DorselFloorPch PRIVATE Qt6::Core)
    foreach(module Network Gui Widgets)
        target_include_directories(DorselFloorPch PRIVATE $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_precompile_headers(DorselFloorPch PRIVATE
        <QByteArray> <QDateTime> <QElapsedTimer> <QHostAddress> <QList> <QObject> <QString> <QStringList>
        <QTcpSocket> <QThread> <QTimer> <QUdpSocket> <QNetworkDatagram> <QJsonObject> <QWidget> <QLabel>)
    set_target_properties(DorselFloorPch PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endif()

# The tests' headers: Qt's test macros name each test's folder, so each
# folder of tests has its own, made under the Qt modules every test links.
set(DORSEL_TEST_QT Qt6::Core Qt6::Network Qt6::Gui Qt6::Widgets Qt6::Test)

function(dorsel_use_test_pch target)
    if(NOT DORSEL_USE_PCH)
        return()
    endif()
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(pch DorselTestPch_${folder})
    if(NOT TARGET ${pch})
        add_executable(${pch} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/pch-main.cpp)
        target_link_libraries(${pch} PRIVATE ${DORSEL_TEST_QT})
        target_precompile_headers(${pch} PRIVATE
            <QTest> <QSignalSpy> <QByteArray> <QDir> <QElapsedTimer> <QFile> <QHostAddress> <QProcess>
            <QTcpSocket> <QTemporaryDir> <QTimer> <QUdpSocket> <QNetworkDatagram> <QThread>)
        set_target_properties(${pch} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${pch})
    # Loading the header costs more than the moc file it would serve, which
    # mostly holds nothing (the tests include their own moc output).
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(dorsel_use_pch target pch)
    if(DORSEL_USE_PCH)
        target_precompile_headers(${target} REUSE_FROM ${pch})
    endif()
endfunction()
