// The processor's own numbers. Plain macros, because assembly reads them too.
#pragma once

// Coprocessor-0 registers.
#define CP0_COUNT 9
#define CP0_COMPARE 11
#define CP0_STATUS 12
#define CP0_CAUSE 13
#define CP0_CONFIG 16
#define CP0_WATCH_LO 18
#define CP0_WATCH_HI 19

#define STATUS_CU0 0x10000000
#define STATUS_KSU_ERL_EXL_IE 0x1f

#define CONFIG_K0 0x7
#define CONFIG_K0_WRITE_BACK 0x3

// Operations of the `cache` instruction.
#define HIT_INVALIDATE_I 0x10
#define HIT_WRITEBACK_INV_D 0x15
