# Debian armel, the ARMv5TE baseline: old NAS boxes and plug computers (ARM926, Kirkwood),
# and the oldest Raspberry Pis (Pi 1, Zero, Zero W: an ARM1176, which runs ARMv5TE code).
# Debian's armel cross compiler with its own default, ARMv5TE in ARM state and soft float,
# which is also what Debian's armel C and C++ libraries are built for, so the static
# programs hold no newer instruction. Programs and tests run under qemu-user as an ARM926,
# so an ARMv6 instruction would fail the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv5te -mfloat-abi=soft -marm")
set(CMAKE_CXX_FLAGS_INIT "-march=armv5te -mfloat-abi=soft -marm")
# The cross libraries come first for the dynamically linked tests, also on a machine that
# has this architecture's own libraries installed (multiarch), which the loader would
# otherwise take from the machine's cache of libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static -cpu arm926 -L /usr/arm-linux-gnueabi
    -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabi/lib)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(GRINBOX_DEBIAN_ARCH armel)
