// The XImage a stand-in for Xlib makes: 32-bit pixels, rows one after another, in this
// machine's order, and the function that destroys it. Include it after Xlib's headers.
#pragma once

// Destroys an image whose pixels are a shared segment's, or nobody's.
inline int DestroyImageAlone(XImage* image)
{
    delete image;
    return 1;
}

inline XImage* NewStandInImage(unsigned width, unsigned height,
                               int (*destroy)(XImage*) = DestroyImageAlone)
{
    auto* image = new XImage{};
    image->width = int(width);
    image->height = int(height);
    image->bits_per_pixel = 32;
    image->bitmap_pad = 32;
    image->bytes_per_line = int(width) * 4;
    image->byte_order = LSBFirst;
    image->f.destroy_image = destroy;
    return image;
}
