/*
 * Acts as an audio device without a sound system: driver calls are logged through record(), which
 * may answer with a scripted failure, and otherwise work on one attached procedure and a running
 * flag. A render needs addIOProc, then start, on the current default device. Nothing renders by
 * itself: pump() and pumpInto() call the procedure on the caller's own thread, and the sample time
 * moves on with the bytes rendered.
 */
#include "platform/audio/testdevice/TestAudioDevice.h"

#include "platform/audio/PropertyValue.h"
#include "hal/StreamFormat.h"

#include <algorithm>
#include <cstring>

namespace {
// 64 floats are 256 bytes, so an overrun of up to that length lands in storage the vector owns,
// where pump() can see it.
constexpr std::size_t kGuardFloats = 64;
constexpr float kGuardValue = -12345.678f;  // a value no render call produces by chance
}  // namespace

AudioStreamBasicDescription TestAudioDevice::floatStereoFormat(Float64 sampleRate) {
    return interleavedFloatStereo(sampleRate);
}

TestAudioDevice::TestAudioDevice() : format_(floatStereoFormat(44100.0)) {}

std::size_t TestAudioDevice::callCount(Call call) const {
    std::size_t n = 0;
    for (const CallRecord& r : calls_) n += (r.call == call);
    return n;
}

// Logs before it looks up the status, so a call scripted to fail still shows in calls(). Callers
// return at once on a nonzero answer, which is what keeps a failed call from changing the device.
OSStatus TestAudioDevice::record(Call call, AudioDeviceID device, UInt32 property,
                                 AudioDeviceIOProc proc, void* clientData) {
    calls_.push_back({call, device, property, proc, clientData});
    auto scripted = statuses_.find(call);
    return scripted == statuses_.end() ? kAudioStatusOK : scripted->second;
}

OSStatus TestAudioDevice::getHardwareProperty(AudioHardwarePropertyID property, UInt32* ioSize,
                                              void* outData) {
    if (OSStatus s = record(Call::GetHardwareProperty, 0, property, nullptr, nullptr)) return s;
    if (property != kAudioHardwarePropertyDefaultOutputDevice) return kAudioStatusUnknownProperty;
    return copyPropertyValue(defaultDevice_, ioSize, outData);
}

// The status scripted for the call comes first, then the one for the property, then the device
// check, so a property's script wins even for an unknown device.
OSStatus TestAudioDevice::getDeviceProperty(AudioDeviceID device, UInt32, Boolean,
                                            AudioDevicePropertyID property, UInt32* ioSize,
                                            void* outData) {
    if (OSStatus s = record(Call::GetDeviceProperty, device, property, nullptr, nullptr)) return s;
    auto scripted = propertyStatuses_.find(property);
    if (scripted != propertyStatuses_.end() && scripted->second != 0) return scripted->second;
    if (!knownDevice(device)) return kAudioStatusBadDevice;
    if (property == kAudioDevicePropertyBufferSize) return copyPropertyValue(bufferSize_, ioSize, outData);
    if (property == kAudioDevicePropertyStreamFormat) return copyPropertyValue(format_, ioSize, outData);
    return kAudioStatusUnknownProperty;
}

// Holds one procedure at a time: a further add replaces the procedure and its client data.
OSStatus TestAudioDevice::addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) {
    if (OSStatus s = record(Call::AddIOProc, device, 0, proc, clientData)) return s;
    if (!knownDevice(device) || !proc) return kAudioStatusBadDevice;
    proc_ = proc;
    clientData_ = clientData;
    return kAudioStatusOK;
}

OSStatus TestAudioDevice::start(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus s = record(Call::Start, device, 0, proc, nullptr)) return s;
    if (!knownDevice(device) || !proc_ || proc != proc_) return kAudioStatusIllegalOperation;
    running_ = true;
    // Sample time restarts with each start, so the first buffer after it is stamped 0.
    sampleTime_ = 0;
    return kAudioStatusOK;
}

// The procedure stays attached, so start can follow without another addIOProc.
OSStatus TestAudioDevice::stop(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus s = record(Call::Stop, device, 0, proc, nullptr)) return s;
    if (!knownDevice(device) || proc != proc_) return kAudioStatusIllegalOperation;
    running_ = false;
    return kAudioStatusOK;
}

// Also clears running_, so removing a procedure that was not stopped ends the pumping too.
OSStatus TestAudioDevice::removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (OSStatus s = record(Call::RemoveIOProc, device, 0, proc, nullptr)) return s;
    if (!knownDevice(device) || proc != proc_) return kAudioStatusIllegalOperation;
    proc_ = nullptr;
    clientData_ = nullptr;
    running_ = false;
    return kAudioStatusOK;
}

// Leaves status and the list untouched when it returns false, and adds nothing to calls().
bool TestAudioDevice::pumpInto(AudioBufferList* list, OSStatus* status) {
    if (!running_ || !proc_) return false;
    AudioTimeStamp now{sampleTime_, 0};
    OSStatus result = proc_(defaultDevice_, &now, nullptr, nullptr, list, &now, clientData_);
    if (status) *status = result;
    // The size is read after the call, so a size the procedure changed is the one counted. 4096
    // bytes at 8 bytes a frame add 512 frames; the last check avoids a division by zero.
    if (list && list->mNumberBuffers > 0 && format_.mBytesPerFrame > 0)
        sampleTime_ += list->mBuffers[0].mDataByteSize / format_.mBytesPerFrame;
    return true;
}

TestAudioDevice::Rendered TestAudioDevice::pump() { return pump(bufferSize_); }

TestAudioDevice::Rendered TestAudioDevice::pump(UInt32 byteSize) {
    Rendered rendered;
    // Rounds up to whole floats: 10 bytes take 3 floats, while the list still tells the procedure
    // 10.
    const std::size_t floats = (byteSize + sizeof(float) - 1) / sizeof(float);
    std::vector<float> storage(floats + kGuardFloats, kGuardValue);
    // The buffer part starts as silence, so samples the procedure leaves alone read as 0.
    std::fill(storage.begin(), storage.begin() + floats, 0.0f);
    AudioBufferList list{1, {{format_.mChannelsPerFrame, byteSize, storage.data()}}};
    rendered.called = pumpInto(&list, &rendered.status);
    for (std::size_t i = floats; i < storage.size(); ++i)
        rendered.guardIntact = rendered.guardIntact && storage[i] == kGuardValue;
    // The bytes of a partial last float count as the guard too.
    if (byteSize % sizeof(float) != 0) {
        // With 10 bytes, bytes 2 and 3 of the third float lie past the buffer. They were zeroed
        // along with it, so intact means 0 here, not kGuardValue.
        float last = storage[floats - 1];
        unsigned char bytes[sizeof(float)];
        std::memcpy(bytes, &last, sizeof(float));
        for (std::size_t b = byteSize % sizeof(float); b < sizeof(float); ++b)
            rendered.guardIntact = rendered.guardIntact && bytes[b] == 0;
    }
    storage.resize(floats);
    rendered.samples = std::move(storage);
    return rendered;
}
