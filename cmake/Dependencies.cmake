# SPDX-License-Identifier: MIT
# What the build reads from the system, each with the Debian package it comes from
# (scripts/install-deps.sh installs them all). Whatever is missing stops the configuration with
# the package to install, instead of an empty path that fails later, or never.
#
# dictra_require_program(<var> <program> <package> [PATHS <dir>...])
#   <var> (a cache entry) is the program's absolute path.
# dictra_find_package(<name> <package> [find_package arguments...])
#   find_package(<name> ...) that names <package> when it finds nothing.
# dictra_find_qt(<component>...)
#   Qt 6 components, each looked up on its own so that the message names its package.
# dictra_pkg_modules(<prefix> <module>...)
#   pkg_check_modules(<prefix> REQUIRED IMPORTED_TARGET <module>...), naming the package of
#   every missing module at once.
# dictra_pkg_file(<var> <module> <variable> <relative path>)
#   <var> = <module>'s pkg-config <variable> followed by /<relative path>; the file must exist.
# dictra_pkg_program(<var> <module> <variable> <package>)
#   <var> = <module>'s pkg-config <variable>, an executable that <package> installs.

# pkg-config module -> Debian package.
set(_dictra_module_packages
    libavformat=libavformat-dev libavcodec=libavcodec-dev libswresample=libswresample-dev
    libavutil=libavutil-dev sndfile=libsndfile1-dev libpulse=libpulse-dev x11=libx11-dev xi=libxi-dev
    xtst=libxtst-dev xfixes=libxfixes-dev wayland-client=libwayland-dev wayland-scanner=libwayland-dev xkbcommon=libxkbcommon-dev
    wayland-protocols=wayland-protocols atspi-2=libatspi2.0-dev gobject-2.0=libglib2.0-dev
    cpp-httplib=libcpp-httplib-dev)
# Qt 6 component -> Debian package.
set(_dictra_qt_packages
    Core=qt6-base-dev Gui=qt6-base-dev Widgets=qt6-base-dev Network=qt6-base-dev Test=qt6-base-dev
    Concurrent=qt6-base-dev DBus=qt6-base-dev Sql=qt6-base-dev Multimedia=qt6-multimedia-dev Svg=qt6-svg-dev
    WebSockets=qt6-websockets-dev
    LinguistTools=qt6-tools-dev)

function(_dictra_lookup table key out_var)
    foreach(_pair IN LISTS ${table})
        if(_pair MATCHES "^([^=]+)=(.+)$" AND CMAKE_MATCH_1 STREQUAL key)
            set(${out_var} ${CMAKE_MATCH_2} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "${key} has no Debian package in ${table} (cmake/Dependencies.cmake): add it there "
                        "and to scripts/install-deps.sh")
endfunction()

function(_dictra_stop lines)
    list(JOIN lines "\n  " _text)
    message(FATAL_ERROR "Missing from this system (scripts/install-deps.sh installs all of them):\n  ${_text}")
endfunction()

function(dictra_require_program var program package)
    cmake_parse_arguments(ARG "" "" "PATHS" ${ARGN})
    if(ARG_PATHS)
        # Only there: a program of the same name on the PATH may be another one (Qt 5's qtchooser
        # wrappers are /usr/bin/lrelease and lupdate).
        find_program(${var} NAMES ${program} PATHS ${ARG_PATHS} NO_DEFAULT_PATH)
    else()
        find_program(${var} NAMES ${program})
    endif()
    if(NOT ${var})
        _dictra_stop("program ${program}: install the Debian package ${package}")
    endif()
endfunction()

macro(dictra_find_package name package)
    find_package(${name} ${ARGN} QUIET)
    if(NOT ${name}_FOUND)
        _dictra_stop("CMake package ${name}: install the Debian package ${package}")
    endif()
endmacro()

macro(dictra_find_qt)
    set(_dictra_qt_missing "")
    foreach(_component ${ARGN})
        _dictra_lookup(_dictra_qt_packages ${_component} _dictra_qt_package)
        if(_component STREQUAL "LinguistTools")
            # Its CMake files name the tools, which come in a package of their own.
            dictra_require_program(DICTRA_QT6_LRELEASE lrelease qt6-l10n-tools PATHS /usr/lib/qt6/bin)
            dictra_require_program(DICTRA_QT6_LUPDATE lupdate qt6-l10n-tools PATHS /usr/lib/qt6/bin)
        endif()
        find_package(Qt6 6.4 QUIET COMPONENTS ${_component})
        if(NOT Qt6${_component}_FOUND)
            list(APPEND _dictra_qt_missing "Qt 6 ${_component}: install the Debian package ${_dictra_qt_package}")
        endif()
    endforeach()
    if(_dictra_qt_missing)
        _dictra_stop("${_dictra_qt_missing}")
    endif()
    find_package(Qt6 6.4 REQUIRED COMPONENTS ${ARGN})
endmacro()

macro(dictra_pkg_modules prefix)
    set(_dictra_pkg_missing "")
    foreach(_dictra_module ${ARGN})
        _dictra_lookup(_dictra_module_packages ${_dictra_module} _dictra_package)
        pkg_check_modules(_dictra_probe_${_dictra_module} QUIET ${_dictra_module})
        if(NOT _dictra_probe_${_dictra_module}_FOUND)
            list(APPEND _dictra_pkg_missing
                 "pkg-config module ${_dictra_module}: install the Debian package ${_dictra_package}")
        endif()
    endforeach()
    if(_dictra_pkg_missing)
        _dictra_stop("${_dictra_pkg_missing}")
    endif()
    pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${ARGN})
endmacro()

function(_dictra_pkg_value out_var module variable)
    _dictra_lookup(_dictra_module_packages ${module} _package)
    pkg_get_variable(_value ${module} ${variable})
    if(_value STREQUAL "")
        _dictra_stop("pkg-config module ${module} (its ${variable}): install the Debian package ${_package}")
    endif()
    set(${out_var} ${_value} PARENT_SCOPE)
endfunction()

function(dictra_pkg_file var module variable path)
    _dictra_pkg_value(_dir ${module} ${variable})
    _dictra_lookup(_dictra_module_packages ${module} _package)
    if(NOT EXISTS ${_dir}/${path})
        _dictra_stop("${_dir}/${path}: install the Debian package ${_package}")
    endif()
    set(${var} ${_dir}/${path} PARENT_SCOPE)
endfunction()

function(dictra_pkg_program var module variable package)
    _dictra_pkg_value(_program ${module} ${variable})
    if(NOT EXISTS ${_program} OR IS_DIRECTORY ${_program})
        _dictra_stop("program ${_program}: install the Debian package ${package}")
    endif()
    set(${var} ${_program} PARENT_SCOPE)
endfunction()
