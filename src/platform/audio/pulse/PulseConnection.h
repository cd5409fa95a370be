#pragma once
// Private to the PulseAudio driver: its backend, every libpulse call, on one
// threaded mainloop. The main thread's calls take the mainloop's lock, ask
// the server, and wait for the answer at most a deadline; the callbacks run
// on the mainloop's thread, which is also the audio thread: it serves the
// server's write requests from the block feed. libpulse's own types stay in
// PulseConnection.cpp.

#include "hal/AudioHardware.h"
#include "platform/audio/BlockFeed.h"
#include "platform/audio/ServerDriver.h"
#include "platform/audio/StopFade.h"
#include "platform/audio/pulse/StreamHistory.h"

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
struct pa_sink_input_info;
struct pa_buffer_attr;
struct timeval;

namespace pulse_driver {

class PulseConnection : public ServerBackend {
public:
    PulseConnection() = default;
    ~PulseConnection() override;
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects, asks the default sink's rate and keeps a corked stream ready.
    OSStatus open(ServerStream& stream) override;
    // The corked stream, afresh on the default if it went with its server or sink.
    OSStatus attach(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device) override;
    // The corked stream stays for the next start.
    OSStatus detach() override;
    // Fills what the server asks for from the feed, then uncorks; once the
    // last stop's ramp has played, if it is still to.
    OSStatus activate() override;
    // Lets the server play what was written, then corks and empties the
    // stream, so the next start begins afresh. After a stop ramp laid over
    // the long queue the cork follows on the audio thread once the ramp has
    // played, and the call returns at once.
    OSStatus deactivate() override;

    // A queue of about 400 ms asked for in pieces of 100 ms, or the usual
    // one; set on the stream at once, and on every later one.
    OSStatus preferLongBuffer(bool longBuffer) override;
    // The sound the server holds queued for the playing stream, in frames,
    // as its own list of streams tells it (libpulse's copy of the buffer
    // sizes lags behind a change made while the stream plays).
    UInt32 grantedFrames() override;
    // With the long queue the ramp is laid over the queued sound itself,
    // from a point just past what the server has taken for its sink, with
    // silence after it: the listener hears the sound go on exactly and ramp
    // down, as soon as the sink's own buffer allows.
    bool requestFade() override;

    bool ended() const override { return !running_.load(std::memory_order_acquire); }
    std::uint64_t endCount() const override { return ends_.load(std::memory_order_acquire); }
    StreamEnd lastEnd() const override { return lastEnd_.load(std::memory_order_acquire); }
    StreamPhase& phase() override { return feed_.phase(); }
    DeliveredPeaks& delivered() override { return feed_.delivered(); }

    // Times the server ran out of sound while a stream played.
    std::uint64_t underflows() const { return underflows_.load(std::memory_order_relaxed); }

private:
    struct Lock;

    // A fresh context on the default server, ready; whatever was there before goes.
    OSStatus connect();
    // The sample rate of the server's default sink.
    OSStatus defaultSinkRate(unsigned& rate);
    // A corked stream at rate, connected to no sink in particular, ready.
    OSStatus openStream(unsigned rate);
    // A ready corked stream at rate, on a fresh context if the last one is gone.
    OSStatus ensureStream(unsigned rate);
    // Waits until the server has played everything written.
    OSStatus drain();
    // Corks and empties the stream; the feed idles.
    OSStatus corkAndFlush();
    void corkWhenAnswered();
    // Flushes the stream, waited for or not; lock held.
    pa_operation* emptyQueue(bool answered);

    // How a stop over the long queue went.
    enum class QueuedFade {
        kWritten,      // the ramp and the silence after it are at the server
        kPastTheQueue, // too little is queued: the feed's own ramp follows it soon
        kUnknown,      // the server's positions are not to be had: drop the queue
    };
    QueuedFade fadeTheQueue();
    bool writeFadedHistory(std::uint64_t firstFrame, std::int64_t atByte);
    void corkAfter(std::uint64_t usec);
    void cancelCork();

    // The server's buffer sizes for the queue wanted, in the stream's format.
    void describeQueue(unsigned rate, pa_buffer_attr& attr) const;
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
    static void onRampPlayed(pa_mainloop_api* api, pa_time_event* event, const struct timeval* at, void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void onSinkInputInfo(pa_context* context, const pa_sink_input_info* info, int last, void* self);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int last, void* self);

    BlockFeed feed_;  // the audio thread's, under the mainloop's lock otherwise
    StreamHistory history_;  // what the playing stream was given; under the lock
    StopRamp queuedRamp_;    // the stop ramp laid over the queue, the feed's own shape
    std::atomic<bool> running_{false};  // set by a start, cleared by a stop or an end
    std::atomic<std::uint64_t> ends_{0};
    std::atomic<StreamEnd> lastEnd_{StreamEnd::kNone};
    std::atomic<std::uint64_t> underflows_{0};
    unsigned sampleRate_ = 0;  // the default sink's at the first query, kept for every later stream
    pa_threaded_mainloop* loop_ = nullptr;
    pa_defer_event* kick_ = nullptr;   // fills the stream on the audio thread at a start
    pa_proplist* identity_ = nullptr;  // who we are, for the server's lists and its policies
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool longBuffer_ = false;
    bool holdWrites_ = false;  // the queue is being emptied or ramped; the write requests meanwhile wait
    bool rampQueued_ = false;  // this stop's ramp was laid over the queue: no drain
    pa_time_event* corkTimer_ = nullptr;  // corks once the ramp laid over the queue has played
    int succeeded_ = 0;  // the answer of the operation last waited for
    char defaultSink_[512] = {};
    unsigned sinkRate_ = 0;
    std::uint64_t queuedUsec_ = 0;
};

}  // namespace pulse_driver
