#pragma once
// Private to the PulseAudio driver: every libpulse call, on one threaded
// mainloop. The main thread's calls take the mainloop's lock, ask the server,
// and wait for the answer at most a deadline; the callbacks run on the
// mainloop's thread, which is also the audio thread. libpulse's own types
// stay in PulseConnection.cpp.

#include "hal/AudioHardware.h"
#include "platform/audio/pulse/PulseFeed.h"

#include <atomic>
#include <chrono>
#include <cstdint>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_operation;
struct pa_defer_event;
struct pa_time_event;
struct pa_proplist;
struct pa_mainloop_api;
struct pa_server_info;
struct pa_sink_info;
struct timeval;

namespace pulse_driver {

// What the window may poll about the stream, from any thread.
struct StreamEvents {
    std::atomic<bool> running{false};   // set by a start, cleared by a stop or an end
    std::atomic<std::uint64_t> ends{0}; // streams that ended on their own while running
    std::atomic<int> lastEnd{0};        // PulseAudioDriver::StreamEnd of the last of them
};

class PulseConnection {
public:
    PulseConnection(Feed& feed, StreamEvents& events);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // A fresh context on the default server, ready; whatever was there before goes.
    OSStatus connect();
    // The sample rate of the server's default sink.
    OSStatus defaultSinkRate(unsigned& rate);
    // A corked stream at rate, connected to no sink in particular, ready.
    OSStatus openStream(unsigned rate);
    // A ready corked stream at rate, on a fresh context if the last one is gone.
    OSStatus ensureStream(unsigned rate);

    void attach(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device);
    void detach();

    // Fills what the server asks for from the feed, then uncorks.
    OSStatus play();
    // Waits until the server has played everything written.
    OSStatus drain();
    // Corks and empties the stream, so the next play starts afresh; the feed idles.
    OSStatus corkAndFlush();
    // The feed idles, whatever the server's state.
    void idle();

private:
    struct Lock;

    bool startLoop();
    void closeStream();
    void closeContext();
    bool contextReady() const;
    bool streamReady() const;
    template <class Done>
    bool waitUntil(Done done, std::chrono::milliseconds deadline);
    OSStatus await(pa_operation* operation, std::chrono::milliseconds deadline);
    void noteEnd(bool serverGone);
    void write(pa_stream* stream, std::size_t bytes) noexcept;

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWritable(pa_stream* stream, std::size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onSuccess(pa_stream* stream, int success, void* self);
    static void onKick(pa_mainloop_api* api, pa_defer_event* event, void* self);
    static void onTick(pa_mainloop_api* api, pa_time_event* event, const struct timeval* at, void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int last, void* self);

    Feed& feed_;
    StreamEvents& events_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_defer_event* kick_ = nullptr;   // fills the stream on the audio thread at a start
    pa_proplist* identity_ = nullptr;  // who we are, for the server's lists and its policies
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    int succeeded_ = 0;  // the answer of the operation last waited for
    char defaultSink_[512] = {};
    unsigned sinkRate_ = 0;
};

}  // namespace pulse_driver
