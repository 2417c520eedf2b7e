ENTRY(kernel_entry)

SECTIONS {
    .text 0x80060000 : {
        *(.entry)
        *(.text .text.* .rodata .rodata.*)
    }
    kernel_stack_top = ALIGN(8) + 1024;

    /DISCARD/ : {
        *(.MIPS.abiflags .reginfo)
    }
}
