#include "PipeWireConnection.h"

#include "StreamFormat.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/utils/result.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>

namespace pipewire_driver {

namespace {

constexpr const char* kAppName = "Binaural Beats";
constexpr const char* kAppId = "binaural-beats";

// A log that drops everything. Installed before pw_init, it stays the
// library's log (pw_init keeps one it did not make), so the driver prints
// nothing whatever PIPEWIRE_DEBUG says, from the first message on.
void dropMessage(void*, spa_log_level, const char*, int, const char*, const char*, ...) {}
void dropMessageList(void*, spa_log_level, const char*, int, const char*, const char*, va_list) {}
void dropTopicMessage(void*, spa_log_level, const spa_log_topic*, const char*, int, const char*, const char*,
                      ...) {}
void dropTopicMessageList(void*, spa_log_level, const spa_log_topic*, const char*, int, const char*,
                          const char*, va_list) {}
void ignoreTopic(void*, spa_log_topic*) {}

constexpr spa_log_methods kSilentMethods{SPA_VERSION_LOG_METHODS, dropMessage,      dropMessageList,
                                         dropTopicMessage,        dropTopicMessageList, ignoreTopic};

spa_log silentLog{{SPA_TYPE_INTERFACE_Log, SPA_VERSION_LOG, {&kSilentMethods, nullptr}}, SPA_LOG_LEVEL_NONE};

// pw_init once per process, quiet.
void initLibraryOnce() {
    static const bool done = [] {
        pw_log_set(&silentLog);
        pw_init(nullptr, nullptr);
        pw_log_set(&silentLog);
        pw_log_set_level(SPA_LOG_LEVEL_NONE);
        return true;
    }();
    (void)done;
}

}  // namespace

struct PipeWireConnection::Library {
    PipeWireConnection* owner = nullptr;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook streamListener{};
    int syncSeq = -1;
    bool synced = false;
    bool coreLost = false;
    bool closing = false;  // the stream's end from here on is ours
    pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;
    Float64 reportedRate = 0;

    void lock() { pw_thread_loop_lock(loop); }
    void unlock() { pw_thread_loop_unlock(loop); }
    void signal() { pw_thread_loop_signal(loop, false); }

    // With the loop locked: waits for done() to hold, at most deadline.
    template <class Done>
    OSStatus waitFor(Done done, std::chrono::milliseconds deadline) {
        timespec until{};
        pw_thread_loop_get_time(loop, &until, std::chrono::nanoseconds(deadline).count());
        while (!done()) {
            if (coreLost) return kAudioStatusNotRunning;
            if (pw_thread_loop_timed_wait_full(loop, &until) == -ETIMEDOUT)
                return done() ? kAudioStatusOK : kAudioStatusTimedOut;
        }
        return kAudioStatusOK;
    }

    void noteEnd(StreamEnd why) {
        StreamEnd none = StreamEnd::kNone;
        if (owner->ended_.compare_exchange_strong(none, why)) {
            owner->endings_.fetch_add(1, std::memory_order_acq_rel);
        } else if (why == StreamEnd::kServerWentAway) {
            // A lost server also fails the stream; the server is the cause told.
            owner->ended_.store(why, std::memory_order_release);
        }
        owner->lastEnd_.store(owner->ended_.load(std::memory_order_acquire), std::memory_order_release);
    }

    static void onCoreInfo(void* data, const pw_core_info* info) {
        auto* self = static_cast<Library*>(data);
        if (const char* rate = info && info->props ? spa_dict_lookup(info->props, "default.clock.rate") : nullptr)
            self->reportedRate = std::strtod(rate, nullptr);
        self->signal();
    }

    static void onCoreDone(void* data, uint32_t id, int seq) {
        auto* self = static_cast<Library*>(data);
        if (id == PW_ID_CORE && seq == self->syncSeq) self->synced = true;
        self->signal();
    }

    static void onCoreError(void* data, uint32_t id, int, int res, const char*) {
        auto* self = static_cast<Library*>(data);
        if (id == PW_ID_CORE && res == -EPIPE) {
            self->coreLost = true;
            if (self->stream && !self->closing) self->noteEnd(StreamEnd::kServerWentAway);
        }
        self->signal();
    }

    static void onStreamState(void* data, pw_stream_state, pw_stream_state state, const char*) {
        auto* self = static_cast<Library*>(data);
        self->state = state;
        const bool lost = state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED;
        if (lost && !self->closing)
            self->noteEnd(self->coreLost ? StreamEnd::kServerWentAway : StreamEnd::kDeviceWentAway);
        self->signal();
    }

    // The audio thread: one buffer of whatever size the graph asks for.
    static void onProcess(void* data) {
        auto* self = static_cast<Library*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream);
        if (!buffer) return;
        spa_data& out = buffer->buffer->datas[0];
        if (!out.data) return (void)pw_stream_queue_buffer(self->stream, buffer);
        UInt32 frames = out.maxsize / kStereoFloatBytesPerFrame;
        if (buffer->requested) frames = UInt32(std::min<uint64_t>(frames, buffer->requested));
        self->owner->renderer_.fill(static_cast<float*>(out.data), frames);
        out.chunk->offset = 0;
        out.chunk->stride = kStereoFloatBytesPerFrame;
        out.chunk->size = frames * kStereoFloatBytesPerFrame;
        pw_stream_queue_buffer(self->stream, buffer);
    }

    static constexpr pw_core_events kCoreEvents = [] {
        pw_core_events events{};
        events.version = PW_VERSION_CORE_EVENTS;
        events.info = onCoreInfo;
        events.done = onCoreDone;
        events.error = onCoreError;
        return events;
    }();

    static constexpr pw_stream_events kStreamEvents = [] {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = onStreamState;
        events.process = onProcess;
        return events;
    }();
};

PipeWireConnection::PipeWireConnection(BlockRenderer& renderer) : renderer_(renderer) {}

PipeWireConnection::~PipeWireConnection() { disconnect(); }

bool PipeWireConnection::connected() const {
    if (!pw_ || !pw_->core) return false;
    pw_->lock();
    const bool lost = pw_->coreLost;
    pw_->unlock();
    return !lost;
}

OSStatus PipeWireConnection::connect(std::chrono::milliseconds deadline) {
    if (connected()) return kAudioStatusOK;
    disconnect();
    initLibraryOnce();
    pw_ = std::make_unique<Library>();
    Library& pw = *pw_;
    pw.owner = this;
    pw.loop = pw_thread_loop_new("binaural-pipewire", nullptr);
    if (!pw.loop || pw_thread_loop_start(pw.loop) < 0) return disconnect(), kAudioStatusUnspecified;
    pw.lock();
    pw.context = pw_context_new(pw_thread_loop_get_loop(pw.loop),
                                pw_properties_new(PW_KEY_APP_NAME, kAppName, PW_KEY_APP_ID, kAppId,
                                                  PW_KEY_APP_ICON_NAME, kAppId, nullptr),
                                0);
    if (pw.context) pw.core = pw_context_connect(pw.context, nullptr, 0);
    if (!pw.core) {
        pw.unlock();
        disconnect();
        return kAudioStatusNotRunning;
    }
    pw_core_add_listener(pw.core, &pw.coreListener, &Library::kCoreEvents, &pw);
    pw.syncSeq = pw_core_sync(pw.core, PW_ID_CORE, 0);
    const OSStatus status = pw.waitFor([&] { return pw.synced; }, deadline);
    if (pw.reportedRate > 0) clockRate_ = pw.reportedRate;
    pw.unlock();
    if (status != kAudioStatusOK) disconnect();
    return status == kAudioStatusTimedOut ? kAudioStatusTimedOut : status;
}

OSStatus PipeWireConnection::openStream(UInt32 blockFrames, Float64 sampleRate,
                                        std::chrono::milliseconds deadline) {
    if (!connected()) return kAudioStatusNotRunning;
    Library& pw = *pw_;
    const std::string latency = std::to_string(blockFrames) + "/" + std::to_string(unsigned(sampleRate));
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Music",
        PW_KEY_APP_NAME, kAppName, PW_KEY_APP_ID, kAppId, PW_KEY_APP_ICON_NAME, kAppId,
        PW_KEY_NODE_NAME, kAppId, PW_KEY_MEDIA_NAME, kAppName, PW_KEY_NODE_LATENCY, latency.c_str(), nullptr);

    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = unsigned(sampleRate);
    info.channels = kStereoChannels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    uint8_t podBytes[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(podBytes, sizeof podBytes);
    const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};

    pw.lock();
    ended_.store(StreamEnd::kNone, std::memory_order_release);
    pw.closing = false;
    pw.state = PW_STREAM_STATE_UNCONNECTED;
    pw.stream = pw_stream_new(pw.core, kAppName, props);
    if (!pw.stream) return pw.unlock(), kAudioStatusUnspecified;
    pw_stream_add_listener(pw.stream, &pw.streamListener, &Library::kStreamEvents, &pw);
    // No target: the default sink, and whichever sink becomes the default.
    const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                       PW_STREAM_FLAG_RT_PROCESS | PW_STREAM_FLAG_INACTIVE);
    OSStatus status = pw_stream_connect(pw.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0
                          ? kAudioStatusUnspecified
                          : kAudioStatusOK;
    if (status == kAudioStatusOK)
        status = pw.waitFor([&] { return pw.state == PW_STREAM_STATE_PAUSED || pw.state == PW_STREAM_STATE_STREAMING ||
                                         pw.state == PW_STREAM_STATE_ERROR; },
                            deadline);
    if (status == kAudioStatusOK && pw.state == PW_STREAM_STATE_ERROR) status = kAudioStatusNotRunning;
    pw.unlock();
    if (status != kAudioStatusOK) closeStream();
    return status;
}

OSStatus PipeWireConnection::setActive(bool active, std::chrono::milliseconds deadline) {
    if (!pw_ || !pw_->stream) return kAudioStatusNotRunning;
    Library& pw = *pw_;
    pw.lock();
    OSStatus status = kAudioStatusOK;
    if (pw.coreLost || streamEnded()) status = kAudioStatusNotRunning;
    else if (pw_stream_set_active(pw.stream, active) < 0) status = kAudioStatusUnspecified;
    else if (active)
        status = pw.waitFor([&] { return pw.state == PW_STREAM_STATE_STREAMING || streamEnded(); }, deadline);
    if (status == kAudioStatusOK && active && streamEnded()) status = kAudioStatusNotRunning;
    pw.unlock();
    return status;
}

void PipeWireConnection::closeStream() {
    if (!pw_ || !pw_->stream) return;
    Library& pw = *pw_;
    pw.lock();
    pw.closing = true;
    spa_hook_remove(&pw.streamListener);
    pw_stream_destroy(pw.stream);  // disconnects; sends, never waits
    pw.stream = nullptr;
    pw.unlock();
}

void PipeWireConnection::disconnect() {
    if (!pw_) return;
    closeStream();
    Library& pw = *pw_;
    if (pw.loop) pw_thread_loop_stop(pw.loop);  // from here on, no event runs
    if (pw.core) {
        spa_hook_remove(&pw.coreListener);
        pw_core_disconnect(pw.core);
    }
    if (pw.context) pw_context_destroy(pw.context);
    if (pw.loop) pw_thread_loop_destroy(pw.loop);
    pw_.reset();
}

}  // namespace pipewire_driver
