// <cstdint>, <span> and their like ask this header which C library lies beneath them. None does.
#pragma once

#define __GLIBC_PREREQ(major, minor) 0
