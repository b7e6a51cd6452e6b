# What both Windows targets share: the posix-thread variants of the compilers (std::thread
# needs them), the target's own root for headers and libraries, and wine to run what is built.
set(CMAKE_C_COMPILER ${GRINBOX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GRINBOX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GRINBOX_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${GRINBOX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(GRINBOX_WINE NAMES wine)
if(GRINBOX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GRINBOX_WINE})
endif()
