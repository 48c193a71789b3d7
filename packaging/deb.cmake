# SPDX-License-Identifier: MIT
# The Debian package, made by `cpack -G DEB` from a build configured for
# /usr (scripts/package.sh does both and runs lintian). Its dependencies are
# computed from the libraries the programs link (dpkg-shlibdeps), plus a
# Japanese font, without which every character of the program is a box.
set(QWD_MAINTAINER "the QWD developers <qwd@example.org>" CACHE STRING
    "Maintainer of the Debian package, name and address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qwd)
set(CPACK_PACKAGE_VENDOR "the QWD developers")
set(CPACK_PACKAGE_CONTACT "${QWD_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "offline reader and writer for Japanese bulletin-board logs")
set(CPACK_PACKAGE_DESCRIPTION
    "QWD cuts the raw log that a terminal program records on a Japanese
bulletin-board network into one cut file per board and a clean view log,
shows any log as a list of boards and articles, and composes new posts,
responses and mail from the network's templates into the upload files for
the next connection. Every file stays byte for byte in its own format
(Shift-JIS with CR LF line ends). The command-line tool qwdtool does the
same in scripts.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QWD_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QWD_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-mincho | fonts-ipaexfont-mincho | fonts-noto-cjk")
# Qt's own texts (the message boxes' buttons) in Japanese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# What a Debian package holds beyond the install: compressed man pages, the
# changelog and the copyright file (the licence in Debian's format).
set(QWD_DEB_DOCS ${CMAKE_CURRENT_BINARY_DIR}/packaging)
# The licence's own text, from its grant on, as a field of that file:
# each line indented, blank lines as ".".
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE QWD_LICENSE_TEXT)
string(FIND "${QWD_LICENSE_TEXT}" "Permission is hereby granted" grant)
string(SUBSTRING "${QWD_LICENSE_TEXT}" ${grant} -1 QWD_LICENSE_TEXT)
string(STRIP "${QWD_LICENSE_TEXT}" QWD_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" QWD_LICENSE_TEXT "${QWD_LICENSE_TEXT}")
string(REPLACE "\n" "\n " QWD_LICENSE_TEXT " ${QWD_LICENSE_TEXT}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${QWD_DEB_DOCS}/copyright @ONLY)
set(CPACK_QWD_DEB_DOCS ${QWD_DEB_DOCS})
set(CPACK_QWD_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/changelog)
set(CPACK_QWD_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_QWD_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_QWD_STRIP ${CMAKE_STRIP})
set(CPACK_QWD_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/qwd)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_tree.cmake)
include(CPack)
