# Parvane for 64-bit Windows: Debian's mingw-w64, the Qt that scripts/build-qt-mingw put in its
# cache (PARVANE_QT_MINGW), the host's moc, rcc and uic, and the programs run under Wine for ctest.
#   cmake --preset windows    (or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64-compilers.cmake)

if(DEFINED ENV{PARVANE_QT_MINGW})
    set(PARVANE_QT_MINGW $ENV{PARVANE_QT_MINGW})
else()
    set(PARVANE_QT_MINGW /var/cache/parvane/qt-6.4.2-mingw64)
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${PARVANE_QT_MINGW})
list(APPEND CMAKE_PREFIX_PATH ${PARVANE_QT_MINGW})

# pkg-config finds only what was built for Windows, never the host's libraries: a
# PKG_CONFIG_PATH of the caller's is searched before PKG_CONFIG_LIBDIR, so it goes.
set(ENV{PKG_CONFIG_LIBDIR}
    ${PARVANE_QT_MINGW}/lib/pkgconfig:/usr/${PARVANE_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(QT_HOST_PATH /usr)
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
                OUTPUT_VARIABLE PARVANE_HOST_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${PARVANE_HOST_MULTIARCH}/cmake)

# Tests and gtest_discover_tests run each program through Wine, with one Wine prefix per build
# tree and the DLLs found in Qt's cache and the compiler's runtime (libstdc++, libgcc_s and
# libwinpthread).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE PARVANE_MINGW_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
cmake_path(GET PARVANE_MINGW_RUNTIME PARENT_PATH PARVANE_MINGW_RUNTIME)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ${CMAKE_BINARY_DIR}/wineprefix
    ${PARVANE_QT_MINGW}/bin ${PARVANE_MINGW_RUNTIME} /usr/${PARVANE_MINGW_TRIPLET}/lib --)
