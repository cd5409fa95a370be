#include "platform/audio/file/FileAudioDevice.h"

#include "platform/audio/PropertyValue.h"
#include "platform/audio/StopFade.h"
#include "hal/StreamFormat.h"
#include "platform/audio/file/TpdfQuantizer.h"

#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

int sndfileFormat(FileAudioDevice::Container container, FileAudioDevice::Samples samples) {
    const int major = container == FileAudioDevice::Container::Wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC;
    switch (samples) {
        case FileAudioDevice::Samples::Float32: return major | SF_FORMAT_FLOAT;
        case FileAudioDevice::Samples::Int24: return major | SF_FORMAT_PCM_24;
        case FileAudioDevice::Samples::Int16: return major | SF_FORMAT_PCM_16;
    }
    return 0;
}

int quantizerBits(FileAudioDevice::Samples samples) {
    return samples == FileAudioDevice::Samples::Int16 ? 16 : 24;
}

std::uint32_t littleEndian32(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

void putLittleEndian32(unsigned char* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool isChunk(const unsigned char* bytes, const char (&id)[5]) { return std::memcmp(bytes, id, 4) == 0; }

// Offsets in a WAV file as libsndfile writes a float one.
constexpr std::size_t kFormatChunk = 12;   // after "RIFF", its size and "WAVE"
constexpr std::size_t kFormatFields = kFormatChunk + 8;
constexpr std::uint32_t kPlainFormatSize = 16;
constexpr std::size_t kAfterFormat = kFormatFields + kPlainFormatSize;
constexpr unsigned kIeeeFloatTag = 3;  // WAVE_FORMAT_IEEE_FLOAT

// libsndfile ends a float WAV's format chunk before its extension size
// (cbSize), which every format but integer PCM carries, and readers such as
// sox warn of it. The field, 0, is added in the padding chunk that
// libsndfile leaves before the data, so the sound stays where it is and no
// size in the file changes. False only if reading or writing failed; a
// header of another shape is left as it is.
bool addFormatExtensionSize(int fd) {
    unsigned char header[512];
    const ssize_t got = pread(fd, header, sizeof header, 0);
    if (got < 0) return false;
    const auto size = static_cast<std::size_t>(got);
    if (size < kAfterFormat || !isChunk(header, "RIFF") || !isChunk(header + 8, "WAVE") ||
        !isChunk(header + kFormatChunk, "fmt ") || littleEndian32(header + kFormatChunk + 4) != kPlainFormatSize ||
        (header[kFormatFields] | header[kFormatFields + 1] << 8) != kIeeeFloatTag)
        return true;
    std::size_t pad = kAfterFormat;
    while (pad + 8 <= size && !isChunk(header + pad, "data") &&
           !(isChunk(header + pad, "PAD ") && littleEndian32(header + pad + 4) >= 2)) {
        const std::uint32_t length = littleEndian32(header + pad + 4);
        pad += 8 + std::size_t(length) + (length & 1);
    }
    if (pad + 8 > size || !isChunk(header + pad, "PAD ")) return true;
    const std::uint32_t padLength = littleEndian32(header + pad + 4);
    if (pad + 8 + padLength > size) return true;

    // Everything from the format's end to the padding moves up two bytes.
    std::memmove(header + kAfterFormat + 2, header + kAfterFormat, pad + 8 - kAfterFormat);
    header[kAfterFormat] = header[kAfterFormat + 1] = 0;
    putLittleEndian32(header + kFormatChunk + 4, kPlainFormatSize + 2);
    putLittleEndian32(header + pad + 2 + 4, padLength - 2);
    const std::size_t end = pad + 8 + padLength;
    std::memset(header + pad + 10, 0, end - (pad + 10));
    return pwrite(fd, header, end, 0) == static_cast<ssize_t>(end);
}

}  // namespace

struct FileAudioDevice::Output {
    SNDFILE* file = nullptr;
    std::vector<float> staging;          // held frames, then room for one render call
    std::vector<int> integers;           // the same frames as integer samples
    std::optional<TpdfQuantizer> quantizer;  // only for integer samples
    int fd = -1;
    bool floatWav = false;
    bool failed = false;

    ~Output() {
        if (file) sf_close(file);
    }
};

FileAudioDevice::FileAudioDevice(UInt32 sampleRate) : FileAudioDevice(sampleRate, engineBlockFrames(sampleRate)) {}

FileAudioDevice::FileAudioDevice(UInt32 sampleRate, UInt32 bufferFrames)
    : sampleRate_(sampleRate),
      bufferFrames_(std::max<UInt32>(bufferFrames, 1)),
      fadeFrames_(stopFadeFrames(sampleRate)) {}

FileAudioDevice::~FileAudioDevice() = default;

bool FileAudioDevice::fail(std::string message) {
    if (output_) output_->failed = true;
    if (error_.empty()) error_ = std::move(message);
    return false;
}

bool FileAudioDevice::open(int fd, Container container, Samples samples) {
    error_.clear();
    output_.reset();
    auto output = std::make_unique<Output>();
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate_);
    info.channels = kStereoChannels;
    info.format = sndfileFormat(container, samples);
    if (!sf_format_check(&info)) return fail("libsndfile cannot write this combination of file type and samples");
    output->file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!output->file) return fail(sf_strerror(nullptr));
    output->fd = fd;
    output->floatWav = container == Container::Wav && samples == Samples::Float32;
    // A float WAV's PEAK chunk stamps the time it was written, so two renders
    // of one sound would differ; the same sound must make the same file.
    sf_command(output->file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const std::size_t floats = std::size_t(bufferFrames_ + fadeFrames_) * kStereoChannels;
    output->staging.assign(floats, 0.0f);
    if (samples != Samples::Float32) {
        output->integers.assign(floats, 0);
        output->quantizer.emplace(quantizerBits(samples));
    }
    output_ = std::move(output);
    heldFrames_ = 0;
    framesWritten_ = 0;
    return true;
}

bool FileAudioDevice::write(const float* interleaved, UInt32 frames) {
    if (frames == 0) return true;
    sf_count_t written;
    if (output_->quantizer) {
        const std::size_t count = std::size_t(frames) * kStereoChannels;
        for (std::size_t i = 0; i < count; ++i)
            output_->integers[i] = output_->quantizer->quantizeLeftJustified(interleaved[i]);
        written = sf_writef_int(output_->file, output_->integers.data(), frames);
    } else {
        written = sf_writef_float(output_->file, interleaved, frames);
    }
    if (written != static_cast<sf_count_t>(frames))
        return fail(sf_strerror(output_->file));
    framesWritten_ += frames;
    return true;
}

bool FileAudioDevice::pump(UInt32 frames) {
    if (!running_ || !proc_ || !output_ || output_->failed) return false;
    frames = std::min(frames, bufferFrames_);
    float* renderInto = output_->staging.data() + std::size_t(heldFrames_) * kStereoChannels;
    AudioBufferList list{1, {{kStereoChannels, bufferFrames_ * kStereoFloatBytesPerFrame, renderInto}}};
    const AudioTimeStamp now{sampleTime_, 0};
    proc_(kDevice, &now, nullptr, nullptr, &list, &now, clientData_);
    sampleTime_ += bufferFrames_;

    // Write all but the newest fadeFrames_ frames; those wait for stop.
    const UInt32 available = heldFrames_ + frames;
    const UInt32 keep = std::min(fadeFrames_, available);
    if (!write(output_->staging.data(), available - keep)) return false;
    std::memmove(output_->staging.data(),
                 output_->staging.data() + std::size_t(available - keep) * kStereoChannels,
                 std::size_t(keep) * kStereoFloatBytesPerFrame);
    heldFrames_ = keep;
    return true;
}

bool FileAudioDevice::close() {
    if (!output_) return fail("no file is open");
    const int status = sf_close(output_->file);
    output_->file = nullptr;
    if (status != 0 && !output_->failed) fail(std::string("finishing the file: ") + sf_error_number(status));
    if (!output_->failed && output_->floatWav && !addFormatExtensionSize(output_->fd))
        fail(std::string("finishing the file: ") + std::strerror(errno));
    const bool ok = !output_->failed;
    output_.reset();
    return ok;
}

OSStatus FileAudioDevice::getHardwareProperty(AudioHardwarePropertyID property, UInt32* ioSize,
                                              void* outData) {
    if (property != kAudioHardwarePropertyDefaultOutputDevice) return kAudioStatusUnknownProperty;
    const AudioDeviceID device = kDevice;
    return copyPropertyValue(device, ioSize, outData);
}

OSStatus FileAudioDevice::getDeviceProperty(AudioDeviceID device, UInt32, Boolean,
                                            AudioDevicePropertyID property, UInt32* ioSize,
                                            void* outData) {
    if (device != kDevice) return kAudioStatusBadDevice;
    if (property == kAudioDevicePropertyBufferSize) {
        const UInt32 bytes = bufferFrames_ * kStereoFloatBytesPerFrame;
        return copyPropertyValue(bytes, ioSize, outData);
    }
    if (property == kAudioDevicePropertyStreamFormat) {
        const AudioStreamBasicDescription format = interleavedFloatStereo(sampleRate_);
        return copyPropertyValue(format, ioSize, outData);
    }
    return kAudioStatusUnknownProperty;
}

OSStatus FileAudioDevice::addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) {
    if (device != kDevice || !proc) return kAudioStatusBadDevice;
    if (proc_) return kAudioStatusIllegalOperation;  // one stream per file
    proc_ = proc;
    clientData_ = clientData;
    return kAudioStatusOK;
}

OSStatus FileAudioDevice::start(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (device != kDevice || !proc_ || proc != proc_ || running_) return kAudioStatusIllegalOperation;
    running_ = true;
    sampleTime_ = 0;
    return kAudioStatusOK;
}

// The held frames are the file's last: they get the stop fade and are written.
// A failed write is kept for close(); the stream has stopped either way.
OSStatus FileAudioDevice::stop(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (device != kDevice || proc != proc_ || !running_) return kAudioStatusIllegalOperation;
    running_ = false;
    if (output_ && !output_->failed && heldFrames_ > 0) {
        applyStopFade(output_->staging.data(), heldFrames_, kStereoChannels,
                      std::min(heldFrames_, fadeFrames_));
        write(output_->staging.data(), heldFrames_);
    }
    heldFrames_ = 0;
    return kAudioStatusOK;
}

OSStatus FileAudioDevice::removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (device != kDevice || !proc_ || proc != proc_) return kAudioStatusIllegalOperation;
    proc_ = nullptr;
    clientData_ = nullptr;
    running_ = false;
    return kAudioStatusOK;
}
