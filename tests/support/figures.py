"""What a window of the program must show over time, on any window system: the figures on
their picture area, moving, and leaving nothing behind. A capture is a function that returns
the client area's Picture now (None while it cannot be read)."""

from support.pictures import check_layout, picture_area, still_pixels
from support.waiting import wait_for

# Pictures taken this many ticks apart: every figure moves by 1 or 2 of the layout's pixels a
# tick along one axis at least, and is at most 59 long, so none covers one place in all of them,
# even where it bounces back between two.
STILL_PICTURES = 5
STILL_TICKS = 40


def captured(capture):
    picture = capture()
    if picture is None:
        raise AssertionError("the window cannot be captured")
    return picture


def shows_figures(capture, scale=(1, 1), require_every_colour=True):
    """Waits until the capture shows the figures on their picture area at the scale; that
    picture."""

    def layout():
        picture = captured(capture)
        check_layout(picture, require_every_colour, scale)
        return picture

    return wait_for(layout, f"the figures on the picture area at {scale[0]}/{scale[1]}")


def moves(capture, before, scale=(1, 1)):
    """Waits until the picture area differs from the picture before, and only there: the
    form's colour stays around it. The new picture."""

    def changed():
        picture = captured(capture)
        if picture_area(picture, scale) == picture_area(before, scale):
            return None
        check_layout(picture, False, scale)
        return picture

    return wait_for(changed, "the figures to move")


def check_no_trail(test, capture, after_ticks, scale=(1, 1)):
    """Pictures STILL_TICKS ticks apart (after_ticks(n) returns once n more have passed) keep
    no pixel of the picture area in one figure colour all along, and the figures moved. The
    pictures."""
    pictures = [captured(capture)]
    while len(pictures) < STILL_PICTURES:
        after_ticks(STILL_TICKS)
        pictures.append(captured(capture))
    test.assertNotEqual(pictures[0].rgb, pictures[-1].rgb, "the picture did not change")
    still = still_pixels(pictures, scale)
    test.assertEqual(still[:10], [], f"{len(still)} pixels of the figures' colours stood still over "
                     f"{STILL_PICTURES} pictures, {STILL_TICKS} ticks apart: a trail")
    return pictures
