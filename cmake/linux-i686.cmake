# The portable code as a 32-bit Linux program (gcc -m32 from g++-multilib), for its unit tests:
# the data model of the i686 Windows build, 32-bit pointers and 32-bit long. The tests run under
# qemu-i386, which needs no 32-bit support from the kernel; some kernels have it switched off.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# With 64-bit file offsets, as the Windows C library has them (_fseeki64): the Linux stand-in
# of the file system must reach past 2 GiB like the program's own (the log cap's tests do).
set(CMAKE_C_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
# Static, so the emulator needs no 32-bit libraries beyond the program itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -static")
find_program(QEMU_I386 NAMES qemu-i386 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_I386})
