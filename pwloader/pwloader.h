// pwloader.dll: lets another program of the product family start an update
// check for its own product. Both exports are stdcall with undecorated names.
#pragma once
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Full path of kmtray from its App Paths entry into buffer (size in bytes,
// in and out). 0; 3 when the entry is missing; 13 when its default value is
// missing or not REG_SZ; 234 (ERROR_MORE_DATA) with *size set to the bytes
// needed when the buffer is too small.
DWORD WINAPI GetPatchwellPath(LPSTR buffer, LPDWORD size);

// Starts "<path> /u [/p=<product>]" and does not wait for it. 13 when path is
// null; otherwise nonzero when the program started, 0 when it did not.
DWORD WINAPI UpdateProduct(LPCSTR path, LPCSTR product);

#ifdef __cplusplus
}
#endif
