"""The picture checks that the window tests rely on, on pictures of a few pixels drawn in
ASCII: a check that cannot tell a trail or a wrong pen would let the window tests pass on a
program that draws them.

Usage (ctest sets PYTHONPATH to tests/): pictures_test.py [Class.test_method]
"""

import unittest

from support.pictures import (BLUE, BTN_FACE, CLIENT, GREEN, PICTURE, RED, WHITE, Picture,
                              check_layout, crop, drawing, find_form, measured_picture_rect,
                              outline_widths, pen_width, still_pixels)

PALETTE = {".": WHITE, "g": GREEN, "r": RED, "b": BLUE, "#": BTN_FACE}
WHOLE = (1, 1)


def area_of(text):
    """A picture 450 x 366 (the layout's client width, and 4 rows more than its client
    height) of the form's grey, whose picture area holds the drawing at its top-left
    corner, white elsewhere."""
    small = drawing(text, PALETTE)
    left, top, width, height = PICTURE
    rows = []
    for y in range(top + height + 13):
        row = bytearray(bytes(BTN_FACE) * (left + width + 9))
        if top <= y < top + height:
            row[3 * left : 3 * (left + width)] = bytes(WHITE) * width
            if y - top < small.height:
                row[3 * left : 3 * (left + small.width)] = small.rgb[3 * small.width * (y - top) :
                                                                    3 * small.width * (y - top + 1)]
        rows.append(bytes(row))
    return Picture(left + width + 9, top + height + 13, b"".join(rows))


class StillPixelsTest(unittest.TestCase):
    def test_what_stays_is_found_and_what_moves_is_not(self):
        moving = [area_of(".g..\n.g..\n"), area_of("..g.\n..g.\n"), area_of("...g\n...g\n")]
        cases = (
            ("a figure that moves", moving, []),
            # The same, with a red pixel left behind at (0, 1) of the drawing: a trail.
            ("a trail", [area_of(".g..\nrg..\n"), area_of("..g.\nr.g.\n"), area_of("...g\nr..g\n")],
             [(PICTURE[0], PICTURE[1] + 1)]),
            # White staying white is no trail.
            ("white", [area_of("....\n")] * 3, []),
        )
        for name, pictures, found in cases:
            with self.subTest(name):
                self.assertEqual(still_pixels(pictures), found)

    def test_pictures_of_other_sizes_are_refused(self):
        small = drawing("..\n", PALETTE)
        with self.assertRaises(AssertionError):
            still_pixels([area_of("..\n"), small])


class PenTest(unittest.TestCase):
    # A rectangle's outline 2 pixels wide; then the upright sides of one 3 wide.
    TWO = """
        ..........
        .gggggggg.
        .gggggggg.
        .gg....gg.
        .gg....gg.
        .gggggggg.
        .gggggggg.
        ..........
        """

    def test_the_width_of_the_outlines(self):
        # Across: the level sides' rows (8 long, 4 of them) and the upright sides (2 wide, 4);
        # down: the upright sides' columns (6 long, 4) and the level sides (2 wide, 8).
        self.assertEqual(outline_widths(area_of(self.TWO), WHOLE, GREEN), {2: 12, 8: 4, 6: 4})
        self.assertEqual(pen_width(area_of(self.TWO)), 2)
        three = "...........\n" + ".ggg...ggg.\n" * 4
        self.assertEqual(pen_width(area_of(three)), 3)

    def test_no_outline_is_an_error(self):
        with self.assertRaises(AssertionError):
            pen_width(area_of("....\n.rr.\n"))


class LayoutTest(unittest.TestCase):
    def test_what_the_layout_allows(self):
        every = ".g.r.b.\n"
        cases = (
            ("the figures on white", area_of(every), True, None),
            ("one colour missing", area_of(".g.r...\n"), True, "figures in"),
            ("one colour missing, allowed", area_of(".g.r...\n"), False, None),
            ("the form's colour in the picture area", area_of(".g.r.b#\n"), True, "in the picture area"),
        )
        for name, picture, every_colour, error in cases:
            with self.subTest(name):
                if error is None:
                    self.assertTrue(check_layout(picture, every_colour))
                else:
                    with self.assertRaisesRegex(AssertionError, error):
                        check_layout(picture, every_colour)

    def test_a_pixel_of_the_margin_not_the_forms_colour(self):
        picture = area_of(".g.r.b.\n")
        rgb = bytearray(picture.rgb)
        rgb[0:3] = bytes(WHITE)
        with self.assertRaisesRegex(AssertionError, r"pixel \(0, 0\) outside"):
            check_layout(Picture(picture.width, picture.height, bytes(rgb)), True)

    def test_the_picture_area_measured_across_the_middle(self):
        # Where the middle row and column leave the form's grey, a figure on them included.
        form = drawing("""
            #######
            ##....#
            ##.g..#
            ##....#
            #######
            """, PALETTE)
        self.assertEqual(measured_picture_rect(form), (2, 1, 4, 3))
        self.assertEqual(measured_picture_rect(area_of(".g.r.b.\n")), PICTURE)
        with self.assertRaisesRegex(AssertionError, "no picture area"):
            measured_picture_rect(drawing("###\n###\n", PALETTE))


class FindFormTest(unittest.TestCase):
    def test_the_form_anywhere_on_a_screen(self):
        # A black screen with the form on it: at a corner, or flush with its bottom or right
        # edge, where the last row or column a form can start at must be looked at too.
        form = crop(area_of(".g.r.b.\n"), 0, 0, *CLIENT)

        def screen(width, height, place):
            rows = [bytearray(3 * width) for _ in range(height)]
            if place is not None:
                for y in range(form.height):
                    rows[place[1] + y][3 * place[0] : 3 * (place[0] + form.width)] = \
                        form.rgb[3 * form.width * y : 3 * form.width * (y + 1)]
            return Picture(width, height, b"".join(map(bytes, rows)))

        for size, place in (
            (CLIENT, (0, 0)),
            ((500, 400), (3, 2)),
            ((500, 400), (50, 38)),  # flush with the bottom right
            ((500, 400), None),
        ):
            with self.subTest(size=size, place=place):
                self.assertEqual(find_form(screen(*size, place)), place)


if __name__ == "__main__":
    unittest.main(verbosity=2)
