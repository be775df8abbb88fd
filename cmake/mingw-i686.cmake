# 32-bit Windows (PE32) build with mingw-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Plain strip stamps a PE file with the time it ran; this one keeps the
# linker's. Used after linking the module and by `cmake --install --strip`.
set(CMAKE_STRIP ${CMAKE_CURRENT_LIST_DIR}/pe-strip.sh CACHE FILEPATH "strip for PE files" FORCE)
