# The oldest Raspberry Pis (Pi 1, Zero, Zero W: an ARM1176, ARMv6 with VFPv2): Debian's
# armel cross compiler. Its default is ARMv5TE without a floating-point unit; the Pi's
# VFP is used with the soft-float calling convention (softfp), which is armel's ABI, so
# the code links with Debian armel's libraries and runs on any ARMv6 or later. Programs and
# tests run under qemu-user as an ARM1176, so an ARMv7 instruction would fail the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv6l)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv6 -mfpu=vfp -mfloat-abi=softfp -marm")
set(CMAKE_CXX_FLAGS_INIT "-march=armv6 -mfpu=vfp -mfloat-abi=softfp -marm")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static -cpu arm1176 -L /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(GRINBOX_DEBIAN_ARCH armel)
