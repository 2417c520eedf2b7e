// Where everything lies in RAM. Plain macros, because assembly and the linker script read them too.
// The addresses that move with the payload are made by loader.ld.in.
#pragma once

/// The first byte of RAM, through the cached window.
#define RAM_START 0x80000000

/// Where the previous stage puts the image and enters it.
#define LOAD_ADDRESS 0x80060000

/// Where the kernel is decoded to and entered.
#define KERNEL_ADDRESS LOAD_ADDRESS

/// Where the loader runs, out of the kernel's way.
#define LINK_ADDRESS 0x81800000

/// A longer image would be overwritten by its own copy; a longer kernel would overwrite the running loader.
#define MAX_IMAGE_SIZE (LINK_ADDRESS - LOAD_ADDRESS)
#define MAX_KERNEL_SIZE (LINK_ADDRESS - KERNEL_ADDRESS)

#define CACHE_LINE_SIZE 32
#define PAYLOAD_HEADER_SIZE 13
#define GLOBALS_SIZE 32
#define STACK_SIZE 8192
