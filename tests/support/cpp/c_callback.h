// A library written in C, as the window systems' are: it calls the program back from frames
// that an exception cannot unwind through.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void CallBackFromC(void (*callback)(void* data), void* data);

#ifdef __cplusplus
}
#endif
