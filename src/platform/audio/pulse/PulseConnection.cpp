// Every libpulse call of the PulseAudio driver. The main thread holds the
// mainloop's lock around each call and waits for the server's answer with a
// ticking timer, so that no wait outlasts its deadline even when the server
// never answers.

#include "platform/audio/pulse/PulseConnection.h"

#include "hal/StreamFormat.h"
#include "platform/audio/AudioThreadMode.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cstdio>

namespace pulse_driver {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kConnectDeadline = 2000ms;
constexpr auto kQueryDeadline = 1000ms;
constexpr auto kOpenDeadline = 1000ms;
constexpr auto kCorkDeadline = 300ms;
constexpr auto kDrainDeadline = 300ms;  // about 24 ms queued and the sink's latency
constexpr auto kFlushDeadline = 200ms;
// How often a waiting caller wakes to look at its deadline.
constexpr pa_usec_t kTick = 5 * PA_USEC_PER_MSEC;

// About 24 ms queued, asked for in pieces of 4 ms. A request size of half the
// queue or more would have the server run its sink at almost no latency, at
// many times the cost.
constexpr pa_usec_t kQueued = 24 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kRequest = 4 * PA_USEC_PER_MSEC;
// While nobody looks: the server splits a queue between its sink and the
// stream, less twice the request; this one has the sink wake about every
// 100 ms and this process as often.
constexpr pa_usec_t kLongQueued = 400 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kLongRequest = 100 * PA_USEC_PER_MSEC;
constexpr auto kBufferDeadline = 300ms;
// What a stop keeps of the sound given: the long queue twice over, as a
// server may grant more than was asked for.
constexpr pa_usec_t kHistory = 2 * kLongQueued;
constexpr auto kTimingDeadline = 100ms;
// How long the ramp laid over the queue may take to reach the server,
// beyond the age of the positions it was placed by.
constexpr pa_usec_t kStopMargin = 15 * PA_USEC_PER_MSEC;
// The cork follows the ramp's last frame played by this much.
constexpr pa_usec_t kCorkSlack = 5 * PA_USEC_PER_MSEC;
// The sink's latency, the margin, a block and the ramp, and then some.
constexpr auto kRampDeadline = 300ms;

const char* const kStreamName = "Binaural Beats";

// The one device this driver offers.
constexpr AudioDeviceID kDefaultOutput = 1;

pa_proplist* newIdentity() {
    pa_proplist* identity = pa_proplist_new();
    pa_proplist_sets(identity, PA_PROP_APPLICATION_NAME, "Binaural Beats");
    pa_proplist_sets(identity, PA_PROP_APPLICATION_ID, "binaural-beats");
    pa_proplist_sets(identity, PA_PROP_APPLICATION_ICON_NAME, "binaural-beats");
    pa_proplist_sets(identity, PA_PROP_MEDIA_ROLE, "music");
    return identity;
}

timeval inFromNow(pa_usec_t usec) {
    timeval at{};
    pa_gettimeofday(&at);
    pa_timeval_add(&at, usec);
    return at;
}

std::int64_t framesIn(pa_usec_t usec, unsigned rate) { return std::int64_t(usec * rate / PA_USEC_PER_SEC); }
pa_usec_t usecOf(std::int64_t frames, unsigned rate) {
    return frames > 0 ? pa_usec_t(frames) * PA_USEC_PER_SEC / rate : 0;
}

// Where the server stands, in frames counted from the first one written
// after the queue was last emptied, `kept` frames ago.
struct QueuePositions {
    std::int64_t read = 0;       // the first frame the sink has not taken
    std::int64_t playing = 0;    // the frame the listener hears now
    std::int64_t sinkAhead = 0;  // how far past that the sink may take frames, in one go
};

QueuePositions positionsNow(const pa_timing_info& timing, std::uint64_t kept, unsigned rate) {
    constexpr auto bytesPerFrame = std::int64_t(kStereoFloatBytesPerFrame);
    const std::int64_t start = timing.write_index / bytesPerFrame - std::int64_t(kept);
    QueuePositions at;
    at.read = timing.read_index / bytesPerFrame - start;
    at.playing = at.read - framesIn(timing.sink_usec, rate) + framesIn(pa_timeval_age(&timing.timestamp), rate);
    at.sinkAhead = framesIn(std::max(timing.configured_sink_usec, timing.sink_usec), rate);
    return at;
}

// The ramp's first frame: past anything the sink may have taken by the time
// the ramp reaches the server, on an engine block's first frame as the
// feed's own ramp is.
std::int64_t firstRampFrame(const QueuePositions& at, std::int64_t blockFrames, unsigned rate) {
    const std::int64_t earliest = std::max(at.read, at.playing + at.sinkAhead + framesIn(kStopMargin, rate));
    return (std::max<std::int64_t>(earliest, 0) + blockFrames - 1) / blockFrames * blockFrames;
}

}  // namespace

struct PulseConnection::Lock {
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    pa_threaded_mainloop* loop_;
};

PulseConnection::~PulseConnection() {
    if (!loop_) return;
    {
        Lock lock(loop_);
        closeContext();
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
        api->defer_free(kick_);
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    pa_proplist_free(identity_);
}

bool PulseConnection::startLoop() {
    if (loop_) return true;
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop) return false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    kick_ = api->defer_new(api, onKick, this);
    api->defer_enable(kick_, 0);
    pa_threaded_mainloop_set_name(loop, "binaural-audio");
    if (pa_threaded_mainloop_start(loop) < 0) {
        api->defer_free(kick_);
        pa_threaded_mainloop_free(loop);
        return false;
    }
    identity_ = newIdentity();
    loop_ = loop;
    return true;
}

// ---------------------------------------------------------------------------
// Waiting, with the lock held.

template <class Done>
bool PulseConnection::waitUntil(Done done, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    const timeval first = inFromNow(kTick);
    pa_time_event* tick = api->time_new(api, &first, onTick, this);
    bool finished = done();
    while (!finished && Clock::now() < end) {
        pa_threaded_mainloop_wait(loop_);
        finished = done();
    }
    if (tick) api->time_free(tick);
    return finished;
}

OSStatus PulseConnection::await(pa_operation* operation, std::chrono::milliseconds deadline) {
    if (!operation) return contextReady() ? kAudioStatusUnspecified : kAudioStatusNotRunning;
    succeeded_ = 0;
    const bool answered = waitUntil(
        [&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING || !contextReady(); },
        deadline);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!done) pa_operation_cancel(operation);  // its callback may no longer come
    pa_operation_unref(operation);
    if (done) return kAudioStatusOK;
    if (!answered) return kAudioStatusTimedOut;
    return kAudioStatusNotRunning;
}

bool PulseConnection::contextReady() const {
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseConnection::streamReady() const {
    return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

// ---------------------------------------------------------------------------
// The main thread's calls.

OSStatus PulseConnection::open(ServerStream& stream) {
    if (OSStatus status = connect()) return status;
    unsigned rate = 0;
    if (OSStatus status = defaultSinkRate(rate)) return status;
    const UInt32 blockFrames = engineBlockFrames(rate);
    feed_.prepare(blockFrames, rate);
    history_.prepare(std::size_t(kHistory * rate / PA_USEC_PER_SEC));
    queuedRamp_.prepare(rate);
    if (OSStatus status = openStream(rate)) return status;
    sampleRate_ = rate;
    stream = {kDefaultOutput, Float64(rate), blockFrames};
    return kAudioStatusOK;
}

OSStatus PulseConnection::attach(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device) {
    if (OSStatus status = ensureStream(sampleRate_)) return status;
    Lock lock(loop_);
    feed_.attach(proc, clientData, device);
    return kAudioStatusOK;
}

OSStatus PulseConnection::detach() {
    if (!loop_) return kAudioStatusOK;
    Lock lock(loop_);
    feed_.detach();
    return kAudioStatusOK;
}

OSStatus PulseConnection::connect() {
    if (!startLoop()) return kAudioStatusUnspecified;
    Lock lock(loop_);
    closeContext();
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), kStreamName, identity_);
    if (!context_) return kAudioStatusUnspecified;
    pa_context_set_state_callback(context_, onContextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        closeContext();
        return kAudioStatusNotRunning;
    }
    const bool settled = waitUntil(
        [&] {
            const pa_context_state_t state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        kConnectDeadline);
    if (contextReady()) return kAudioStatusOK;
    closeContext();
    return settled ? kAudioStatusNotRunning : kAudioStatusTimedOut;
}

OSStatus PulseConnection::defaultSinkRate(unsigned& rate) {
    if (!loop_) return kAudioStatusNotRunning;
    Lock lock(loop_);
    if (!contextReady()) return kAudioStatusNotRunning;
    defaultSink_[0] = '\0';
    if (OSStatus status = await(pa_context_get_server_info(context_, onServerInfo, this), kQueryDeadline))
        return status;
    if (!defaultSink_[0]) return kAudioStatusBadDevice;  // the server has no output
    sinkRate_ = 0;
    if (OSStatus status =
            await(pa_context_get_sink_info_by_name(context_, defaultSink_, onSinkInfo, this), kQueryDeadline))
        return status;
    if (sinkRate_ == 0) return kAudioStatusBadDevice;
    rate = sinkRate_;
    return kAudioStatusOK;
}

OSStatus PulseConnection::openStream(unsigned rate) {
    if (!loop_) return kAudioStatusNotRunning;
    Lock lock(loop_);
    if (!contextReady()) return kAudioStatusNotRunning;
    closeStream();
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, rate, std::uint8_t(kStereoChannels)};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    stream_ = pa_stream_new_with_proplist(context_, kStreamName, &format, &map, identity_);
    if (!stream_) return kAudioStatusUnspecified;
    pa_stream_set_state_callback(stream_, onStreamState, this);
    pa_stream_set_write_callback(stream_, onWritable, this);
    pa_stream_set_underflow_callback(stream_, onUnderflow, this);
    pa_buffer_attr attr{};
    describeQueue(rate, attr);
    // No device and no DONT_MOVE: the stream goes where the default goes.
    const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        closeStream();
        return kAudioStatusUnspecified;
    }
    const bool settled = waitUntil(
        [&] {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        kOpenDeadline);
    if (streamReady()) return kAudioStatusOK;
    closeStream();
    if (!settled) return kAudioStatusTimedOut;
    return contextReady() ? kAudioStatusBadDevice : kAudioStatusNotRunning;
}

void PulseConnection::describeQueue(unsigned rate, pa_buffer_attr& attr) const {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, rate, std::uint8_t(kStereoChannels)};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(pa_usec_to_bytes(longBuffer_ ? kLongQueued : kQueued, &format));
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(pa_usec_to_bytes(longBuffer_ ? kLongRequest : kRequest, &format));
    attr.fragsize = std::uint32_t(-1);
}

UInt32 PulseConnection::grantedFrames() {
    if (!loop_) return 0;
    Lock lock(loop_);
    if (!streamReady()) return 0;
    queuedUsec_ = 0;
    const std::uint32_t index = pa_stream_get_index(stream_);
    if (await(pa_context_get_sink_input_info(context_, index, onSinkInputInfo, this), kQueryDeadline))
        return 0;
    return UInt32(queuedUsec_ * sampleRate_ / PA_USEC_PER_SEC);
}

OSStatus PulseConnection::preferLongBuffer(bool longBuffer) {
    longBuffer_ = longBuffer;
    if (!loop_) return kAudioStatusOK;  // the first stream asks for it
    Lock lock(loop_);
    if (!streamReady()) return kAudioStatusOK;
    pa_buffer_attr attr{};
    describeQueue(sampleRate_, attr);
    OSStatus status = await(pa_stream_set_buffer_attr(stream_, &attr, onSuccess, this), kBufferDeadline);
    if (status == kAudioStatusOK && !succeeded_) status = kAudioStatusUnspecified;
    return status;
}

// The mainloop's thread writes under the lock, so no buffer is half written
// while the ramp is asked for, and none is written while the queue is
// ramped: what the server holds is all of the sound there is. A ramp the
// feed renders after all is fed by the kick.
bool PulseConnection::requestFade() {
    if (!longBuffer_ || !loop_) return feed_.phase().requestFade();
    Lock lock(loop_);
    if (!feed_.phase().requestFade()) return false;
    if (!streamReady()) return true;
    holdWrites_ = true;
    switch (fadeTheQueue()) {
    case QueuedFade::kWritten:
        // Nothing more is fed until the next start.
        rampQueued_ = true;
        feed_.phase().advance(Phase::kFadeRequested, Phase::kFadeDelivered);
        return true;
    case QueuedFade::kPastTheQueue:
        break;
    case QueuedFade::kUnknown:
        // The sound jumps ahead by what was queued, but still ends at once.
        await(emptyQueue(true), kFlushDeadline);
        break;
    }
    holdWrites_ = false;
    pa_threaded_mainloop_get_api(loop_)->defer_enable(kick_, 1);
    return true;
}

// Lock held, writes held. The ramp goes over the queue where the sink has
// not taken it yet, and silence after it up to the end of what was queued,
// so none of the old sound plays after it.
PulseConnection::QueuedFade PulseConnection::fadeTheQueue() {
    OSStatus status = await(pa_stream_update_timing_info(stream_, onSuccess, this), kTimingDeadline);
    if (status != kAudioStatusOK || !succeeded_) return QueuedFade::kUnknown;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (!timing || timing->write_index_corrupt || timing->read_index_corrupt) return QueuedFade::kUnknown;

    const QueuePositions at = positionsNow(*timing, history_.kept(), sampleRate_);
    const std::int64_t first = firstRampFrame(at, feed_.blockFrames(), sampleRate_);
    const std::int64_t rampEnd = first + std::int64_t(stopFadeFrames(sampleRate_));
    if (rampEnd > std::int64_t(history_.kept())) return QueuedFade::kPastTheQueue;
    const std::int64_t firstByte = timing->write_index - std::int64_t(history_.kept() - std::uint64_t(first)) *
                                                             std::int64_t(kStereoFloatBytesPerFrame);
    if (!writeFadedHistory(std::uint64_t(first), firstByte)) return QueuedFade::kUnknown;
    corkAfter(usecOf(rampEnd - at.playing, sampleRate_) + kCorkSlack);
    return QueuedFade::kWritten;
}

// The history from firstFrame to the end of what was given, through the
// stop ramp (silence past its end), over the server's queue from atByte on.
bool PulseConnection::writeFadedHistory(std::uint64_t firstFrame, std::int64_t atByte) {
    queuedRamp_.restart();
    pa_seek_mode_t seek = PA_SEEK_ABSOLUTE;
    for (std::uint64_t frame = firstFrame; frame < history_.kept();) {
        void* data = nullptr;
        std::size_t room = std::size_t(history_.kept() - frame) * kStereoFloatBytesPerFrame;
        if (pa_stream_begin_write(stream_, &data, &room) < 0 || !data) return false;
        const auto frames = UInt32(room / kStereoFloatBytesPerFrame);
        auto* samples = static_cast<float*>(data);
        if (frames == 0 || !history_.copy(frame, samples, frames)) {
            pa_stream_cancel_write(stream_);
            return false;
        }
        queuedRamp_.apply(samples, frames);
        if (pa_stream_write(stream_, data, std::size_t(frames) * kStereoFloatBytesPerFrame, nullptr, atByte, seek) < 0)
            return false;
        seek = PA_SEEK_RELATIVE;
        atByte = 0;
        frame += frames;
    }
    return true;
}

// Lock held.
void PulseConnection::corkAfter(std::uint64_t usec) {
    cancelCork();
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    const timeval at = inFromNow(usec);
    corkTimer_ = api->time_new(api, &at, onRampPlayed, this);
}

// Lock held.
void PulseConnection::cancelCork() {
    if (!corkTimer_) return;
    pa_threaded_mainloop_get_api(loop_)->time_free(corkTimer_);
    corkTimer_ = nullptr;
}

OSStatus PulseConnection::ensureStream(unsigned rate) {
    bool contextGood = false, streamGood = false;
    if (loop_) {
        Lock lock(loop_);
        contextGood = contextReady();
        streamGood = streamReady();
    }
    if (streamGood) return kAudioStatusOK;
    if (!contextGood)
        if (OSStatus status = connect()) return status;
    return openStream(rate);
}

OSStatus PulseConnection::activate() {
    if (!loop_) return kAudioStatusNotRunning;
    Lock lock(loop_);
    if (!streamReady()) return contextReady() ? kAudioStatusBadDevice : kAudioStatusNotRunning;
    running_.store(true, std::memory_order_release);
    // The last stop's ramp may still be on its way to the listener: it plays
    // out before its cork and flush, rather than be cut short.
    if (corkTimer_) waitUntil([&] { return !corkTimer_; }, kRampDeadline);
    if (corkTimer_) {
        cancelCork();
        if (pa_operation* cork = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(cork);
        if (pa_operation* flush = emptyQueue(false)) pa_operation_unref(flush);
    }
    holdWrites_ = false;
    // The stream was corked empty: the audio thread fills what the server
    // asked for at once, so the sound starts as soon as the server uncorks.
    pa_threaded_mainloop_get_api(loop_)->defer_enable(kick_, 1);
    OSStatus status = await(pa_stream_cork(stream_, 0, onSuccess, this), kCorkDeadline);
    if (status == kAudioStatusOK && !succeeded_) status = kAudioStatusUnspecified;
    if (status != kAudioStatusOK) {
        feed_.phase().idle();
        running_.store(false, std::memory_order_release);
    }
    return status;
}

// A stream that ended is stopped already; one that stopped ends no more,
// even when the server did not answer the stop in time.
OSStatus PulseConnection::deactivate() {
    if (rampQueued_) {
        rampQueued_ = false;
        feed_.phase().idle();
        running_.store(false, std::memory_order_release);
        return kAudioStatusOK;
    }
    OSStatus status = drain();
    if (status == kAudioStatusOK) status = corkAndFlush();
    else if (status == kAudioStatusTimedOut) corkWhenAnswered();
    running_.store(false, std::memory_order_release);
    return status;
}

OSStatus PulseConnection::drain() {
    if (!loop_) return kAudioStatusNotRunning;
    Lock lock(loop_);
    if (!streamReady()) return kAudioStatusNotRunning;
    OSStatus status = await(pa_stream_drain(stream_, onSuccess, this), kDrainDeadline);
    if (status == kAudioStatusOK && !succeeded_) status = kAudioStatusUnspecified;
    return status;
}

OSStatus PulseConnection::corkAndFlush() {
    if (!loop_) return kAudioStatusNotRunning;
    Lock lock(loop_);
    feed_.phase().idle();
    if (!streamReady()) return kAudioStatusNotRunning;
    // The server answers in order: the flush's answer follows the cork's.
    if (pa_operation* cork = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(cork);
    OSStatus status = await(emptyQueue(true), kFlushDeadline);
    if (status == kAudioStatusOK && !succeeded_) status = kAudioStatusUnspecified;
    return status;
}

// A server that hangs takes the cork when it comes back, so the stream does
// not play on, unfed, meanwhile; nobody waits for its answer.
void PulseConnection::corkWhenAnswered() {
    Lock lock(loop_);
    feed_.phase().idle();
    if (!streamReady()) return;
    if (pa_operation* cork = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(cork);
    if (pa_operation* flush = emptyQueue(false)) pa_operation_unref(flush);
}

// Lock held. What is written from here on follows the emptied queue, so the
// history starts again with it.
pa_operation* PulseConnection::emptyQueue(bool answered) {
    history_.restart();
    return pa_stream_flush(stream_, answered ? onSuccess : nullptr, answered ? this : nullptr);
}

// Lock held. Our own disconnects say nothing: the callbacks go first.
void PulseConnection::closeStream() {
    cancelCork();
    history_.restart();
    if (!stream_) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulseConnection::closeContext() {
    closeStream();
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

// ---------------------------------------------------------------------------
// The mainloop's thread.

void PulseConnection::noteEnd(bool serverGone) {
    if (!running_.exchange(false, std::memory_order_acq_rel)) return;
    lastEnd_.store(serverGone ? StreamEnd::kServerWentAway : StreamEnd::kDeviceWentAway, std::memory_order_release);
    ends_.fetch_add(1, std::memory_order_acq_rel);
}

// Writes into the server's own buffer (no copy, nothing to free), in as many
// pieces as it hands out.
void PulseConnection::write(pa_stream* stream, std::size_t bytes) noexcept {
    audio_thread::prepareOnce();
    if (holdWrites_) return;
    while (bytes >= kStereoFloatBytesPerFrame) {
        void* data = nullptr;
        std::size_t room = bytes;
        if (pa_stream_begin_write(stream, &data, &room) < 0 || !data) return;
        const auto frames = UInt32(room / kStereoFloatBytesPerFrame);
        const UInt32 written = feed_.feed(static_cast<float*>(data), frames);
        if (written == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        const std::size_t writtenBytes = std::size_t(written) * kStereoFloatBytesPerFrame;
        history_.keep(static_cast<const float*>(data), written);
        pa_stream_write(stream, data, writtenBytes, nullptr, 0, PA_SEEK_RELATIVE);
        feed_.handedOver();
        bytes -= std::min(bytes, writtenBytes);
        if (written < frames) return;
    }
}

void PulseConnection::onContextState(pa_context* context, void* self) {
    auto& me = *static_cast<PulseConnection*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) me.noteEnd(true);
    pa_threaded_mainloop_signal(me.loop_, 0);
}

void PulseConnection::onStreamState(pa_stream* stream, void* self) {
    auto& me = *static_cast<PulseConnection*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) me.noteEnd(!me.contextReady());
    pa_threaded_mainloop_signal(me.loop_, 0);
}

void PulseConnection::onWritable(pa_stream* stream, std::size_t bytes, void* self) {
    static_cast<PulseConnection*>(self)->write(stream, bytes);
}

void PulseConnection::onUnderflow(pa_stream*, void* self) {
    auto& me = *static_cast<PulseConnection*>(self);
    // The stop's own drain runs the stream dry on purpose.
    const Phase phase = me.feed_.phase().now();
    if (phase == Phase::kPlaying || phase == Phase::kStartRequested)
        me.underflows_.fetch_add(1, std::memory_order_relaxed);
}

void PulseConnection::onSuccess(pa_stream*, int success, void* self) {
    auto& me = *static_cast<PulseConnection*>(self);
    me.succeeded_ = success;
    pa_threaded_mainloop_signal(me.loop_, 0);
}

void PulseConnection::onKick(pa_mainloop_api* api, pa_defer_event* event, void* self) {
    auto& me = *static_cast<PulseConnection*>(self);
    api->defer_enable(event, 0);
    if (me.streamReady()) me.write(me.stream_, pa_stream_writable_size(me.stream_));
}

void PulseConnection::onTick(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
    auto& me = *static_cast<PulseConnection*>(self);
    const timeval next = inFromNow(kTick);
    api->time_restart(event, &next);
    pa_threaded_mainloop_signal(me.loop_, 0);
}

// The ramp laid over the queue has played: what follows it is silence.
void PulseConnection::onRampPlayed(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    auto& me = *static_cast<PulseConnection*>(self);
    me.cancelCork();
    pa_threaded_mainloop_signal(me.loop_, 0);
    if (!me.streamReady()) return;
    if (pa_operation* cork = pa_stream_cork(me.stream_, 1, nullptr, nullptr)) pa_operation_unref(cork);
    if (pa_operation* flush = me.emptyQueue(false)) pa_operation_unref(flush);
}

void PulseConnection::onServerInfo(pa_context*, const pa_server_info* info, void* self) {
    auto& me = *static_cast<PulseConnection*>(self);
    if (info && info->default_sink_name)
        std::snprintf(me.defaultSink_, sizeof me.defaultSink_, "%s", info->default_sink_name);
    pa_threaded_mainloop_signal(me.loop_, 0);
}

void PulseConnection::onSinkInputInfo(pa_context*, const pa_sink_input_info* info, int, void* self) {
    auto& me = *static_cast<PulseConnection*>(self);
    if (info) me.queuedUsec_ = info->buffer_usec;
    pa_threaded_mainloop_signal(me.loop_, 0);
}

void PulseConnection::onSinkInfo(pa_context*, const pa_sink_info* info, int, void* self) {
    auto& me = *static_cast<PulseConnection*>(self);
    if (info) me.sinkRate_ = info->sample_spec.rate;
    pa_threaded_mainloop_signal(me.loop_, 0);
}

}  // namespace pulse_driver
