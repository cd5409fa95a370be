#pragma once
// How every driver answers a property query: the caller's room must hold the
// whole value, and its size comes back as the bytes written.

#include "hal/AudioHardware.h"

#include <cstring>
#include <type_traits>

// The caller gave somewhere to write and room for size bytes there. For a
// driver that must refuse a short buffer before it does any work.
inline bool propertyFits(UInt32 size, const UInt32* ioSize, const void* outData) {
    return ioSize && *ioSize >= size && outData;
}

// Copies value out, or answers kAudioStatusBadPropertySize and writes nothing.
template <class Value>
OSStatus copyPropertyValue(const Value& value, UInt32* ioSize, void* outData) {
    static_assert(std::is_trivially_copyable_v<Value>, "a property value is plain bytes");
    if (!propertyFits(sizeof value, ioSize, outData)) return kAudioStatusBadPropertySize;
    std::memcpy(outData, &value, sizeof value);
    *ioSize = sizeof value;
    return kAudioStatusOK;
}
