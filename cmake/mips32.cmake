# The toolchain for everything that runs on the board.
set(VELMORA_BOARD ON)
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_C_COMPILER mips-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mips-linux-gnu-g++)
set(CMAKE_ASM_COMPILER mips-linux-gnu-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY) # there is no C library to link a trial program with

string(JOIN " " board_flags
    -EB -mabi=32 -march=mips32r2    # what the 24Kc and the 74Kc have in common
    -msoft-float                    # neither has a floating-point unit
    -fno-pic -mno-abicalls          # absolute addresses: nobody is there to fill in an offset table
    -G0                             # no small-data section: nothing sets $gp
    -ffreestanding
    -fno-stack-protector            # its guard and its handler live in the C library
    -fno-asynchronous-unwind-tables # nothing unwinds
    -fno-jump-tables                # only message texts lie between the code and the payload
    -ffunction-sections             # lets the linker script leave routines out, and spares the fill between files
    -Os)

# Set outright, so that CFLAGS and the like, which are meant for the host, cannot change what the board runs.
set(CMAKE_BUILD_TYPE "")
set(CMAKE_C_FLAGS "${board_flags}")
set(CMAKE_ASM_FLAGS "${board_flags} -Wa,--fatal-warnings")
set(CMAKE_CXX_FLAGS "${board_flags} -fno-exceptions -fno-rtti")
set(CMAKE_EXE_LINKER_FLAGS "-nostdlib -static -no-pie -Wl,--build-id=none")
