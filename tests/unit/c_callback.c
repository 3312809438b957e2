/*
 * Runs the callback from C, once and before returning, passing data untouched.
 */
#include "c_callback.h"

void CallBackFromC(void (*callback)(void* data), void* data)
{
    callback(data);
}
