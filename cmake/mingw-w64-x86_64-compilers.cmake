# The mingw-w64 cross compilers of Debian for 64-bit Windows, posix thread model (std::thread and
# std::mutex need it). Shared by the Qt build (scripts/build-qt-mingw) and Parvane's Windows build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PARVANE_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER /usr/bin/${PARVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${PARVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/${PARVANE_MINGW_TRIPLET}-windres)

# Libraries and headers only from the cross root (and the prefixes a caller appends); programs from
# the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${PARVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
