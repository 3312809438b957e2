#include "scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>

int ScaleForDpi(double dpi)
{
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
        double dpi = 0;
        if (std::from_chars(line.data(), line.data() + line.size(), dpi).ec == std::errc())
            return ScaleForDpi(dpi);
    }
    return 1;
}
