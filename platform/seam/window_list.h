// The windows of a window system that are alive: each window adds itself when it is made and
// forgets itself when it is destroyed, so that the system never reaches a window the forms
// have destroyed.
#pragma once

#include <algorithm>
#include <vector>

template <class Window>
class WindowList
{
public:
    void Add(Window* window) { windows_.push_back(window); }
    void Forget(const Window* window) { std::erase(windows_, window); }

    // The last window made that is still alive, or none.
    Window* Last() const { return windows_.empty() ? nullptr : windows_.back(); }
    auto begin() const { return windows_.begin(); }
    auto end() const { return windows_.end(); }

private:
    std::vector<Window*> windows_;
};
