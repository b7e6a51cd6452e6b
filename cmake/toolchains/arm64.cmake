# 64-bit Raspberry Pi systems (Pi 3, 4 and 5 with a 64-bit OS): Debian's arm64 cross
# compiler; programs and tests run under qemu-user as a Cortex-A53, the Pi 3's core, with
# the cross libraries as the root of the dynamically linked tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The cross libraries come first for the dynamically linked tests, also on a machine that
# has this architecture's own libraries installed (multiarch), which the loader would
# otherwise take from the machine's cache of libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -cpu cortex-a53 -L /usr/aarch64-linux-gnu
    -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The Debian architecture the package is built for.
set(GRINBOX_DEBIAN_ARCH arm64)
