#include "scale.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

DisplayScale DisplayScale::FromDpi(double dpi)
{
    // Densities below 96 dpi keep the layout's size; beyond 16 times that they are nonsense.
    if (!(dpi >= kStandardDpi) || dpi > kStandardDpi * 16.0)
        return {};
    return {int(dpi + 0.5), kStandardDpi};
}

// The layout's own factor is a DisplayScale first, so that it is bounded as every scale is: 96 over
// at most 96, never below 1, so the products fit.
DisplayScale ScaleOfLayout(DisplayScale display, int pixelsPerInch)
{
    const DisplayScale design(kStandardDpi,
                              std::clamp(pixelsPerInch, kStandardDpi / 16, kStandardDpi));
    // A display shrunk below 1 (a page fitted to a small screen) stays shrunk.
    return DisplayScale::Shrinkable(display.Numerator() * design.Numerator(),
                                    display.Denominator() * design.Denominator());
}

DisplayScale ScaleFromResources(std::string_view resources)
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
        if (parsed != number)
            return DisplayScale::FromDpi(dpi);
    }
    return {};
}

DisplayScale ScaleOfX11Session(const char* resources)
{
    if (const char* gdk = std::getenv("GDK_SCALE")) {
        int scale = 0;
        const auto error = std::from_chars(gdk, gdk + std::strlen(gdk), scale).ec;
        if (error == std::errc{} && scale >= 1 && scale <= 16)
            return {scale, 1};
    }
    return resources ? ScaleFromResources(resources) : DisplayScale{};
}
