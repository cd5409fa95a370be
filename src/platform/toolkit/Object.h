#pragma once

namespace toolkit {

// The root of everything that can send an action or fire a handler: controls,
// windows, timers and the controller itself. Actions receive the sender as an
// Object*; handlers that do not care about it may be sent nullptr.

class Object {
public:
    virtual ~Object() = default;

protected:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
};

}  // namespace toolkit
