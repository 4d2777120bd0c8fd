# Precompiled Qt headers: one for the program's floors and one for the
# tests, each built once and reused by every target of its kind.
#
# GCC takes a precompiled header only where the code model flag (-fPIC for
# libraries, -fPIE for programs) is the same and every macro the header was
# made under is defined alike; further macros do not matter. So the floors'
# header is made under QtCore's macro alone (a floor may link fewer Qt
# modules than another), the tests' under the modules they link but Qt Test
# (see below). A target whose macros differ compiles without it, as before.
# Clang (the fuzz build) refuses rather than falls back, so the headers are
# GCC's only.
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

# The tests' header, one for every test: each test links the same Qt
# modules. Qt Test stays out of it, its headers and its macros alike: those
# name each test's folder (QT_TESTCASE_BUILDDIR, _SOURCEDIR), and a header
# made under them would fit the tests of one folder only. Everything Qt
# Test's headers include from the other modules is in it, so a test parses
# little more than Qt Test itself.
set(DORSEL_TEST_QT Qt6::Core Qt6::Network Qt6::Gui Qt6::Widgets Qt6::Test)

function(dorsel_use_test_pch target)
    if(NOT DORSEL_USE_PCH)
        return()
    endif()
    set(pch DorselTestPch)
    if(NOT TARGET ${pch})
        add_executable(${pch} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/pch-main.cpp)
        target_link_libraries(${pch} PRIVATE Qt6::Core Qt6::Network Qt6::Gui Qt6::Widgets)
        target_precompile_headers(${pch} PRIVATE
            <QByteArray> <QDir> <QElapsedTimer> <QFile> <QHostAddress> <QProcess> <QTcpSocket> <QTemporaryDir>
            <QTimer> <QUdpSocket> <QNetworkDatagram> <QThread>
            # what Qt Test includes from the other modules
            <QAbstractItemModel> <QBitArray> <QCborArray> <QCborMap> <QCoreApplication> <QDebug> <QEventLoop>
            <QMetaEnum> <QPointer> <QRect> <QStringList> <QVariant> <QtCore/qtestsupport_core.h>
            <QGuiApplication> <QVector2D> <QVector3D> <QVector4D> <QWindow> <QtGui/qtestsupport_gui.h>
            <QApplication> <QSizePolicy> <QWidget> <QtWidgets/qtestsupport_widgets.h>
            <QNetworkCookie> <QNetworkReply>)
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
