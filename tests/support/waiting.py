"""Waiting for a state of the program or of a server, with a bound that fails, not hangs."""

import time

# Long enough for a loaded machine; a program that never gets there fails, it does not hang.
WAIT = 10.0


def wait_for(check, what, timeout=WAIT):
    """Calls check() until it returns something other than None or False; returns that.

    check may raise AssertionError while the state is not there yet: the last such message
    is the failure's reason when time runs out."""
    deadline = time.monotonic() + timeout
    reason = ""
    while True:
        try:
            result = check()
            if result is not None and result is not False:
                return result
        except AssertionError as e:
            reason = str(e)
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}" + (f": {reason}" if reason else ""))
        time.sleep(0.05)
