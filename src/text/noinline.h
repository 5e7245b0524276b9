// PROJDUP_NOINLINE keeps a function out of line, in the spelling of each compiler: GCC and Clang
// (clang-cl too) take the attribute, cl its own declaration.
#pragma once

#if defined(_MSC_VER) && !defined(__clang__)
#define PROJDUP_NOINLINE __declspec(noinline)
#else
#define PROJDUP_NOINLINE [[gnu::noinline]]
#endif
