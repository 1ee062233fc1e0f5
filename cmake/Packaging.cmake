# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in a release build (scripts/package.sh) makes
# dictradesk_<version>_<arch>.deb. The libraries the binaries link (the codec module's FFmpeg
# among them) come from dpkg-shlibdeps; what is only loaded at run time is listed below.
#
# The version is the project's. The release history is the AppStream release list in
# data/<app id>.metainfo.xml, whose newest entry must name this version: the Debian changelog
# and the date of the manual page are made from it.

set(_packaging_dir ${CMAKE_BINARY_DIR}/packaging)
set(_metainfo ${PROJECT_SOURCE_DIR}/data/${DICTRA_APP_ID}.metainfo.xml)
set(_manual ${PROJECT_SOURCE_DIR}/docs/dictradesk.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_metainfo} ${_manual})
set(DICTRA_MAINTAINER "The DictraDesk project <maintainers@dictradesk.org>")

file(READ ${_metainfo} _metainfo_text)
string(REGEX MATCHALL "<release [^>]*>" _releases "${_metainfo_text}")
if(NOT _releases)
    message(FATAL_ERROR "${_metainfo} lists no release")
endif()
set(_changelog "")
foreach(_release IN LISTS _releases)
    if(NOT _release MATCHES "version=\"([^\"]+)\"" )
        message(FATAL_ERROR "A release in ${_metainfo} has no version: ${_release}")
    endif()
    set(_version ${CMAKE_MATCH_1})
    if(NOT _release MATCHES "date=\"([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\"")
        message(FATAL_ERROR "The release ${_version} in ${_metainfo} has no date (YYYY-MM-DD)")
    endif()
    set(_date ${CMAKE_MATCH_1})
    if(NOT DEFINED DICTRA_RELEASE_DATE)
        if(NOT _version VERSION_EQUAL PROJECT_VERSION)
            message(FATAL_ERROR "The newest release in ${_metainfo} is ${_version}, the project version is "
                                "${PROJECT_VERSION}: add a <release version=\"${PROJECT_VERSION}\" date=\"...\"/>")
        endif()
        set(DICTRA_RELEASE_DATE ${_date})
    endif()
    execute_process(COMMAND env LC_ALL=C date -u -R -d ${_date} OUTPUT_VARIABLE _rfc_date
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND _changelog "dictradesk (${_version}) unstable; urgency=medium\n\n"
                             "  * DictraDesk ${_version}.\n\n"
                             " -- ${DICTRA_MAINTAINER}  ${_rfc_date}\n\n")
endforeach()
string(STRIP "${_changelog}" _changelog)

# Compressed as Debian wants (gzip -9n: no name or time stamp inside, so builds are identical).
function(_dictra_gzip input output)
    execute_process(COMMAND gzip -9nc ${input} OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
endfunction()
file(WRITE ${_packaging_dir}/changelog "${_changelog}\n")
_dictra_gzip(${_packaging_dir}/changelog ${_packaging_dir}/changelog.gz)
configure_file(${_manual} ${_packaging_dir}/dictradesk.1 @ONLY)
_dictra_gzip(${_packaging_dir}/dictradesk.1 ${_packaging_dir}/dictradesk.1.gz)

install(FILES ${_packaging_dir}/dictradesk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT data)
install(FILES ${_packaging_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/data/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/dictradesk COMPONENT data)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME dictradesk COMPONENT data)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dictradesk)
set(CPACK_PACKAGE_VENDOR "The DictraDesk project")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${DICTRA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DICTRA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://dictradesk.org)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "push-to-talk dictation for the desktop")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Hold a hotkey, speak, release: DictraDesk records the microphone, sends the
recording to the OpenAI speech-to-text service with your own API key and
pastes the text into the application that has the focus, on X11 and Wayland.
A floating pill shows when it listens and transcribes, a tray popover shows
the day's figures, and a dashboard keeps a searchable history. The API key is
kept in the system keyring.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so invisible to dpkg-shlibdeps: the Secret Service library (QtKeychain opens
# it), Qt's platform plugins for X11 and Wayland, the SVG image and icon plugins, and Qt SQL's SQLite
# driver (the history). The views' symbols are SVG files built into the program.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsecret-1-0, qt6-qpa-plugins, qt6-wayland, libqt6svg6, libqt6sql6-sqlite")
# A Secret Service to keep the key in, and the certificates for https.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, ca-certificates")
include(CPack)
