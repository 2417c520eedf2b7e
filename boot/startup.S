// The image's first instruction.
//
//   1. Put coprocessor 0 into a known state.
//   2. Find out where the image runs. If that is its link address, go on at 5.
//   3. Copy the image to its link address.
//   4. Make the copy visible to instruction fetch.
//   5. Zero the globals.
//   6. Set the stack pointer and jump to boot_kernel, in the copy.
//
// Up to that jump there is no stack and the code may run anywhere: every branch is relative, and every address is a
// constant inside an instruction. An instruction indented by one more blank stands in a delay slot.
//
// Keeps:     $a0 to $a3, which are the previous stage's words for the kernel
// Writes:    $sp
// Clobbers:  $t0 to $t4, $ra

#include "image/memory_map.h"
#include "platform/platform.inc"

// The o32 convention has a caller leave this much above the stack pointer.
#define ARGUMENT_SAVE_AREA 16

        .section .startup, "ax", @progbits
        .balign 4
        .set    noreorder
        .set    noat
        .globl  startup
        .type   startup, @function
startup:
        // 1. No watchpoint, nothing pending, kernel mode with interrupts off, RAM cached, the timer at zero.
        write_cp0 CP0_WATCH_LO, 0, $zero
        write_cp0 CP0_WATCH_HI, 0, $zero
        write_cp0 CP0_CAUSE, 0, $zero

        read_cp0 CP0_STATUS, 0, $t0
        li      $t1, STATUS_CU0 | STATUS_KSU_ERL_EXL_IE
        or      $t0, $t0, $t1
        xori    $t0, $t0, STATUS_KSU_ERL_EXL_IE
        write_cp0 CP0_STATUS, 0, $t0
        ehb

        read_cp0 CP0_CONFIG, 0, $t0
        li      $t1, ~CONFIG_K0
        and     $t0, $t0, $t1
        ori     $t0, $t0, CONFIG_K0_WRITE_BACK
        write_cp0 CP0_CONFIG, 0, $t0
        nop

        write_cp0 CP0_COUNT, 0, $zero
        write_cp0 CP0_COMPARE, 0, $zero
        ehb

        // 2. $t0: run address less link address.
        la      $t0, .Lhere
        probe_run_address
.Lhere: subu    $t0, $ra, $t0
        la      $t2, globals_start      // where the copy ends and the zeroing begins
        beqz    $t0, .Lzero_globals
         nop

        // 3. From $t0 to $t1, upwards. velmora-image sees to it that the two ranges lie apart.
        la      $t1, startup
        addu    $t0, $t0, $t1
.Lcopy: lw      $t3, 0($t0)
        addiu   $t1, $t1, 4
        slt     $t4, $t1, $t2
        sw      $t3, -4($t1)
        bnez    $t4, .Lcopy
         addiu  $t0, $t0, 4

        // 4. The copy is still in the data cache, and instruction fetch does not look there.
        la      $t1, startup
        beq     $t1, $t2, .Lflushed
         nop
.Lflush:
        flush_cache_line $t1
        addiu   $t1, $t1, CACHE_LINE_SIZE
        bne     $t1, $t2, .Lflush
         nop
.Lflushed:
        sync

        // 5. From $t2 to $t1. The globals are not in the image, so they hold whatever the RAM held.
.Lzero_globals:
        la      $t1, globals_end
.Lzero: beq     $t2, $t1, .Lenter
         nop
        sw      $zero, 0($t2)
        b       .Lzero
         addiu  $t2, $t2, 4

        // 6. Through a register, since a branch would stay in the image that the kernel is about to overwrite.
.Lenter:
        la      $sp, stack_top - ARGUMENT_SAVE_AREA
        la      $t0, boot_kernel
        jr      $t0
         nop
        .size   startup, . - startup
