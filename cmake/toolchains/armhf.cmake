# 32-bit Raspberry Pi systems on a Pi 2 or later: Debian's armhf cross compiler (ARMv7,
# hardware floating point); programs and tests run under qemu-user as a Cortex-A7, the
# Pi 2's core. Debian armhf code does not run on a Pi 1 or Zero: that is armel.cmake.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# The cross libraries come first for the dynamically linked tests, also on a machine that
# has this architecture's own libraries installed (multiarch), which the loader would
# otherwise take from the machine's cache of libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static -cpu cortex-a7 -L /usr/arm-linux-gnueabihf
    -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(GRINBOX_DEBIAN_ARCH armhf)
