#include "c_callback.h"

// Counted after the call, so that the call stays a frame of this function's own and does not
// become a jump to the callback.
static volatile int calls;

void CallBackFromC(void (*callback)(void* data), void* data)
{
    callback(data);
    ++calls;
}
