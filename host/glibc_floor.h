// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// qor-call runs wherever the library does, down to glibc 2.17, although it is linked against
// the build machine's newer glibc. glibc keeps every version of a symbol that it ever gave;
// this header, put before everything else in qor-call's sources, binds the program's
// references to the first version of each, which every glibc since has, rather than to the
// newest, which the linker takes by default. The functions that glibc 2.34 moved from libdl
// and libpthread into libc got new versions there; the first ones name the same functions,
// which an older glibc finds in libdl.so.2 and libpthread.so.0, so the program needs those.
#pragma once

#include <features.h>

#if defined(__x86_64__)
#  define QOR_GLIBC_FIRST "GLIBC_2.2.5"
#elif defined(__aarch64__)
#  define QOR_GLIBC_FIRST "GLIBC_2.17"
#elif defined(__arm__)
#  define QOR_GLIBC_FIRST "GLIBC_2.4"
#else
#  error "the first glibc version of this processor is not known here"
#endif

#define QOR_GLIBC_OLDEST(name) __asm__(".symver " #name "," #name "@" QOR_GLIBC_FIRST)
QOR_GLIBC_OLDEST(dlopen);
QOR_GLIBC_OLDEST(dlsym);
QOR_GLIBC_OLDEST(dlvsym);
QOR_GLIBC_OLDEST(dlclose);
QOR_GLIBC_OLDEST(dlerror);
QOR_GLIBC_OLDEST(pthread_create);
QOR_GLIBC_OLDEST(pthread_join);
QOR_GLIBC_OLDEST(pthread_cancel);
QOR_GLIBC_OLDEST(pthread_attr_setstacksize);
QOR_GLIBC_OLDEST(pthread_key_create);
QOR_GLIBC_OLDEST(pthread_key_delete);
#undef QOR_GLIBC_OLDEST
