// The objects of the class library: what every form, control and timer is, and the
// notifications they raise.
#pragma once

#include <functional>

// The root of every platform object. Objects are not copied: they are owned in one place.
class TObject
{
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// A notification: the only argument is the object that raised it.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Binds a method of the form void T::Handler(TObject* Sender) to an event.
template <class T>
TNotifyEvent Handler(T* object, void (T::*method)(TObject*))
{
    return [object, method](TObject* Sender) { (object->*method)(Sender); };
}
