# 32-bit ARM, hard float (Debian armhf: ARMv7-A, VFPv3-D16, Thumb-2), the phone's architecture.
# Built with Debian's cross compiler (g++-arm-linux-gnueabihf) against its target libraries in
# /usr/arm-linux-gnueabihf; the binaries run on this machine under qemu-user (qemu-arm).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(FLINCH_ARM_TRIPLE arm-linux-gnueabihf)
set(FLINCH_ARM_ROOT /usr/${FLINCH_ARM_TRIPLE})
set(CMAKE_C_COMPILER ${FLINCH_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${FLINCH_ARM_TRIPLE}-g++)

# Spelled out although they are the compiler's defaults, so that the target does not move
# with the toolchain. Thumb-2 is the default instruction set, as on the phone.
set(FLINCH_ARM_FLAGS "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard -mthumb")
set(CMAKE_C_FLAGS_INIT "${FLINCH_ARM_FLAGS}")
# GCC notes on every std::vector iterator passed by value that its ABI changed in GCC 7.1;
# everything here is built by one compiler, so the note says nothing.
set(CMAKE_CXX_FLAGS_INIT "${FLINCH_ARM_FLAGS} -Wno-psabi")

# Libraries, headers and packages come from the target root only; programs (qemu, the shell)
# from the host.
set(CMAKE_FIND_ROOT_PATH ${FLINCH_ARM_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No host pkg-config directories either.
set(ENV{PKG_CONFIG_LIBDIR} ${FLINCH_ARM_ROOT}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Test programs, test discovery and add_test run the binaries through qemu with the target's
# dynamic loader and libraries.
find_program(FLINCH_QEMU_ARM qemu-arm)
if(FLINCH_QEMU_ARM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${FLINCH_QEMU_ARM} -L ${FLINCH_ARM_ROOT})
endif()

# rapidjson is header-only and the same on every architecture, but there is no armhf copy in
# the target root. The build sees it through a folder that holds nothing but a link to the
# host's rapidjson/, so that no other host header can be found by accident (adding
# /usr/include itself would put the host's C library headers ahead of the target's).
get_property(_flinch_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _flinch_in_try_compile AND NOT RAPIDJSON_INCLUDE_DIR)
    set(FLINCH_HOST_RAPIDJSON /usr/include/rapidjson CACHE PATH "The host's header-only rapidjson")
    if(EXISTS ${FLINCH_HOST_RAPIDJSON}/document.h)
        set(_flinch_rapidjson_dir ${CMAKE_BINARY_DIR}/host-headers)
        file(MAKE_DIRECTORY ${_flinch_rapidjson_dir})
        file(CREATE_LINK ${FLINCH_HOST_RAPIDJSON} ${_flinch_rapidjson_dir}/rapidjson SYMBOLIC)
        set(RAPIDJSON_INCLUDE_DIR ${_flinch_rapidjson_dir} CACHE PATH "Folder holding rapidjson/")
    endif()
endif()
# stb's PNG writer is header-only too, and seen through the same folder (also in a build
# folder configured before it was needed).
if(NOT _flinch_in_try_compile AND RAPIDJSON_INCLUDE_DIR STREQUAL "${CMAKE_BINARY_DIR}/host-headers"
   AND EXISTS /usr/include/stb/stb_image_write.h AND NOT EXISTS ${RAPIDJSON_INCLUDE_DIR}/stb)
    file(CREATE_LINK /usr/include/stb ${RAPIDJSON_INCLUDE_DIR}/stb SYMBOLIC)
endif()
