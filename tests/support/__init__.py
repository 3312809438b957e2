"""What the tests that drive the real program from outside share: the X server and the
compositors they start, the program's launcher, screenshots and the picture checks.

The test scripts find this package on PYTHONPATH, which ctest sets to tests/.
"""
