#pragma once
// An offline output device: the engine's render procedure is called buffer by
// buffer by whoever drives the device, as fast as the machine allows, and the
// frames go into a sound file through libsndfile. Like a sound server it
// reports a buffer size and a 2-channel interleaved float32 stream format;
// like the real layer it ends the stream with the click-free stop fade, here
// over the last frames of the file. The device holds back those last frames
// until stop, so that the fade always ends on the file's final frame.
//
// Everything runs on the caller's thread. All memory is taken in open(); a
// render and write never allocates, so memory does not grow with length.

#include "hal/AudioDriver.h"

#include <cstdint>
#include <memory>
#include <string>

class FileAudioDevice : public AudioDriver {
public:
    enum class Container { Wav, Flac };
    enum class Samples { Float32, Int24, Int16 };

    static constexpr AudioDeviceID kDevice = 1;

    // Buffers of one engine block at the rate, as every real driver hands
    // the engine (engineBlockFrames), unless told otherwise.
    explicit FileAudioDevice(UInt32 sampleRate);
    FileAudioDevice(UInt32 sampleRate, UInt32 bufferFrames);
    ~FileAudioDevice() override;
    FileAudioDevice(const FileAudioDevice&) = delete;
    FileAudioDevice& operator=(const FileAudioDevice&) = delete;

    // Starts a file on fd, which stays the caller's to close. False, with
    // error(), when libsndfile refuses the format or the first write.
    bool open(int fd, Container container, Samples samples);

    // One render call while started; the first `frames` frames of the buffer
    // (at most bufferFrames()) belong to the file. False once writing failed.
    bool pump(UInt32 frames);

    // Finishes the file (header, sizes). False, with error(), if that or any
    // earlier write failed. Called after the engine's stop.
    bool close();

    const std::string& error() const { return error_; }
    UInt32 bufferFrames() const { return bufferFrames_; }
    UInt64 framesWritten() const { return framesWritten_; }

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
    struct Output;  // the libsndfile side

    bool write(const float* interleaved, UInt32 frames);
    bool fail(std::string message);

    UInt32 sampleRate_;
    UInt32 bufferFrames_;
    UInt32 fadeFrames_;
    std::unique_ptr<Output> output_;
    AudioDeviceIOProc proc_ = nullptr;
    void* clientData_ = nullptr;
    bool running_ = false;
    Float64 sampleTime_ = 0;
    UInt32 heldFrames_ = 0;  // rendered frames not yet written: the fade's material
    UInt64 framesWritten_ = 0;
    std::string error_;
};
