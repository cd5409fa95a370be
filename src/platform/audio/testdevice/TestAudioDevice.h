#pragma once
// A scriptable, deterministic stand-in for a sound server. Tests set what the
// device reports, script each call's status, read back the calls that were
// made, and pump render calls themselves into buffers with a guard zone.

#include "hal/AudioDriver.h"

#include <cstddef>
#include <map>
#include <vector>

class TestAudioDevice : public AudioDriver {
public:
    enum class Call { GetHardwareProperty, GetDeviceProperty, AddIOProc, Start, Stop, RemoveIOProc };

    struct CallRecord {
        Call call;
        AudioDeviceID device;  // 0 for the hardware property query
        UInt32 property;       // property code for the queries, else 0
        AudioDeviceIOProc proc;
        void* clientData;
    };

    // What one pumped render call produced.
    struct Rendered {
        bool called = false;        // a procedure was attached and running
        OSStatus status = 0;        // what the procedure returned
        std::vector<float> samples; // the buffer as it was left
        bool guardIntact = true;    // nothing was written past the buffer
    };

    static AudioStreamBasicDescription floatStereoFormat(Float64 sampleRate);

    TestAudioDevice();  // device 42, 4096-byte buffers, 44100 Hz float stereo

    void setDefaultDevice(AudioDeviceID device) { defaultDevice_ = device; }
    void setBufferSize(UInt32 bytes) { bufferSize_ = bytes; }
    void setStreamFormat(const AudioStreamBasicDescription& format) { format_ = format; }

    // A scripted status makes the call fail with it (and have no effect) until
    // it is scripted back to 0.
    void setStatus(Call call, OSStatus status) { statuses_[call] = status; }
    // The device-property query can fail per property.
    void setPropertyStatus(AudioDevicePropertyID property, OSStatus status) {
        propertyStatuses_[property] = status;
    }

    const std::vector<CallRecord>& calls() const { return calls_; }
    std::size_t callCount(Call call) const;
    void clearCalls() { calls_.clear(); }

    bool attached() const { return proc_ != nullptr; }
    bool running() const { return running_; }

    // One render call into a fresh buffer of byteSize bytes (default: the
    // device's buffer size), followed by a guard zone that must stay intact.
    Rendered pump();
    Rendered pump(UInt32 byteSize);
    // One render call into a list the caller built; false if nothing runs.
    bool pumpInto(AudioBufferList* list, OSStatus* status = nullptr);

    OSStatus getHardwareProperty(AudioHardwarePropertyID property, UInt32* ioSize,
                                 void* outData) override;
    OSStatus getDeviceProperty(AudioDeviceID device, UInt32 channel, Boolean isInput,
                               AudioDevicePropertyID property, UInt32* ioSize,
                               void* outData) override;
    OSStatus addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) override;
    OSStatus start(AudioDeviceID device, AudioDeviceIOProc proc) override;
    OSStatus stop(AudioDeviceID device, AudioDeviceIOProc proc) override;
    OSStatus removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc) override;

private:
    OSStatus record(Call call, AudioDeviceID device, UInt32 property, AudioDeviceIOProc proc,
                    void* clientData);
    bool knownDevice(AudioDeviceID device) const { return device == defaultDevice_; }

    AudioDeviceID defaultDevice_ = 42;
    UInt32 bufferSize_ = 4096;
    AudioStreamBasicDescription format_{};
    std::map<Call, OSStatus> statuses_;
    std::map<AudioDevicePropertyID, OSStatus> propertyStatuses_;
    std::vector<CallRecord> calls_;
    AudioDeviceIOProc proc_ = nullptr;
    void* clientData_ = nullptr;
    bool running_ = false;
    Float64 sampleTime_ = 0;
};
