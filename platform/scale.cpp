/*
 * Works out a whole-number scale from an X11 session's settings. A usable GDK_SCALE wins;
 * otherwise the resource text is searched line by line for a density, which ScaleForDpi turns into
 * a factor. Settings that are missing or unreadable end as 1.
 */
#include "scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int ScaleForDpi(double dpi)
{
    // Negated so that NaN, which strtod can return, also gives 1. 240 dpi gives floor(2.5) = 2 and
    // 1536 gives 16, but anything above that gives 1, not 16.
    if (!(dpi >= 192.0) || dpi > 96.0 * 16)
        return 1;
    return static_cast<int>(std::floor(dpi / 96.0));
}

int ScaleFromResources(std::string_view resources)
{
    constexpr std::string_view kKey = "Xft.dpi:";
    for (std::size_t start = 0; start < resources.size();) {
        const std::size_t end = std::min(resources.find('\n', start), resources.size());
        std::string_view line = resources.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(kKey))
            continue;
        line.remove_prefix(kKey.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        // strtod rather than from_chars: the runtime's from_chars needs the maths library
        // for its rounding modes. The program never sets a locale, so the point is '.'.
        char number[32] = {};
        line.copy(number, std::min(line.size(), sizeof number - 1));
        char* parsed = number;
        const double dpi = std::strtod(number, &parsed);
        // A line without a number is passed over for a later one; the first number read settles
        // the answer, even out of range.
        if (parsed != number)
            return ScaleForDpi(dpi);
    }
    return 1;
}

int ScaleOfX11Session(const char* resources)
{
    if (const char* gdk = std::getenv("GDK_SCALE")) {
        // atoi gives 0 for text that is no number, which falls through to the resources.
        const int scale = std::atoi(gdk);
        if (scale >= 1 && scale <= 16)
            return scale;
    }
    return resources ? ScaleFromResources(resources) : 1;
}
