/*
 * Plays a stereo float32 stream through the PipeWire server, on whichever sink the session manager
 * links it to. Server events arrive on a thread loop and update the flags in Library; calls from
 * the main thread take the loop's lock, send a request and wait on those flags up to a deadline.
 * The process callback runs apart from both and pulls samples from the feed into the graph's
 * buffers. open() must come first, since it settles the rate and block size and prepares the feed
 * before making a stream; attach() replaces a stream that has ended, while activate() needs one
 * already there.
 */
#include "platform/audio/pipewire/PipeWireConnection.h"

#include "hal/StreamFormat.h"
#include "platform/audio/AudioThreadMode.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace pipewire_driver {

namespace {

using namespace std::chrono_literals;

// How long the main thread waits for the server in each kind of call: a
// server that answers does in a few milliseconds.
constexpr auto kConnectDeadline = 2000ms;
constexpr auto kOpenDeadline = 1000ms;
constexpr auto kActivateDeadline = 300ms;
// Once the stream's sink has gone, how long the session manager has to link
// it to another before the stream counts as ended.
constexpr auto kRelinkGrace = 500ms;

// The one device this driver offers.
constexpr AudioDeviceID kDefaultOutput = 1;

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

// Filled by position, so the order must match spa_log_methods: plain, va_list, topic, topic with
// va_list, topic set-up.
constexpr spa_log_methods kSilentMethods{SPA_VERSION_LOG_METHODS, dropMessage,      dropMessageList,
                                         dropTopicMessage,        dropTopicMessageList, ignoreTopic};

spa_log silentLog{{SPA_TYPE_INTERFACE_Log, SPA_VERSION_LOG, {&kSilentMethods, nullptr}}, SPA_LOG_LEVEL_NONE};

// pw_init once per process, quiet.
void initLibraryOnce() {
    // The initializer of a local static runs once even if threads race to get here.
    static const bool done = [] {
        pw_log_set(&silentLog);
        pw_init(nullptr, nullptr);
        pw_log_set(&silentLog);
        pw_log_set_level(SPA_LOG_LEVEL_NONE);
        return true;
    }();
    (void)done;
}

// A dictionary lookup gives null for a missing key, which here counts as no match.
bool named(const char* value, const char* expected) { return value && std::strcmp(value, expected) == 0; }

// A link announced without its output node is stored under SPA_ID_INVALID. streamLinks() returns
// before comparing when its own node id is that value, so such a link is not counted.
uint32_t idIn(const spa_dict* props, const char* key) {
    const char* value = props ? spa_dict_lookup(props, key) : nullptr;
    return value ? uint32_t(std::strtoul(value, nullptr, 10)) : SPA_ID_INVALID;
}

// Splits the wait because tv_nsec has to stay below one second: 500 ms gives {0, 500000000}, and
// 2500 ms would give {2, 500000000}.
timespec after(std::chrono::nanoseconds wait) {
    return {time_t(wait.count() / 1000000000), long(wait.count() % 1000000000)};
}

}  // namespace

// Everything here is the loop thread's, or the main thread's under the loop's
// lock, except what the process callback reads: the stream and the feed.
struct PipeWireConnection::Library {
    PipeWireConnection* owner = nullptr;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    // The process callback reads this without the lock, so it is set before the stream connects
    // and cleared after the stream is destroyed.
    pw_stream* stream = nullptr;
    spa_source* relinkTimer = nullptr;
    bool relinkPending = false;  // the timer runs: the stream lost its last link while playing
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};
    // Number of the sync request connect() waits on; onCoreDone() sets synced when the answer
    // carries the same number.
    int syncSeq = -1;
    bool synced = false;
    // Set once and not cleared: connect() replaces the whole Library to start again.
    bool coreLost = false;
    bool streamGone = false;  // ended or failed: the next ensureStream makes a new one
    bool active = false;      // activated and not since deactivated or ended
    pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;
    // Stays 0 until the core's info names a rate, in which case connect() leaves clockRate_ as it
    // was.
    Float64 reportedRate = 0;
    std::vector<uint32_t> sinks;                         // node ids
    // Kept as pairs because a removal names the link id alone, while streamLinks() searches by
    // node.
    std::vector<std::pair<uint32_t, uint32_t>> links;    // link id, its output node id

    void lock() { pw_thread_loop_lock(loop); }
    void unlock() { pw_thread_loop_unlock(loop); }
    void signal() { pw_thread_loop_signal(loop, false); }
    pw_loop* events() { return pw_thread_loop_get_loop(loop); }

    // With the loop locked: waits for done() to hold, at most deadline.
    template <class Done>
    OSStatus waitFor(Done done, std::chrono::milliseconds deadline) {
        // The deadline is an absolute time taken once, so wake-ups for other events do not
        // lengthen the wait. The timed wait releases the loop's lock while it sleeps, which lets
        // the events that change done() run.
        timespec until{};
        pw_thread_loop_get_time(loop, &until, std::chrono::nanoseconds(deadline).count());
        while (!done()) {
            if (coreLost) return kAudioStatusNotRunning;
            // Tests done() once more after a timeout, since an event may have fulfilled it just
            // before the lock was regained.
            if (pw_thread_loop_timed_wait_full(loop, &until) == -ETIMEDOUT)
                return done() ? kAudioStatusOK : kAudioStatusTimedOut;
        }
        return kAudioStatusOK;
    }

    // The stream ended without being asked: silent from now on, replaced at
    // the next ensureStream, and told to the window if it was playing.
    void endStream(StreamEnd why) {
        // One loss can be reported by several events, such as a core error followed by a stream
        // state change. The first one through sets the cause and the rest stop here.
        if (!stream || streamGone) return;
        streamGone = true;
        disarmRelinkTimer();
        owner->feed_.phase().idle();
        if (!coreLost) pw_stream_set_active(stream, false);  // a sink that comes later stays silent
        if (!active) return;
        active = false;
        // The cause is stored before the count and the flag, so a reader that acquires either new
        // value also sees the cause belonging to it.
        owner->lastEnd_.store(why, std::memory_order_release);
        owner->endings_.fetch_add(1, std::memory_order_acq_rel);
        owner->endedWhilePlaying_.store(true, std::memory_order_release);
        signal();
    }

    // Counts links whose output end is this stream's node: with links (40, 31), (41, 31) and (50,
    // 12) and node 31 the result is 2. Without a stream or a node id yet, it is 0.
    std::size_t streamLinks() const {
        const uint32_t node = stream ? pw_stream_get_node_id(stream) : SPA_ID_INVALID;
        if (node == SPA_ID_INVALID) return 0;
        return std::size_t(std::count_if(links.begin(), links.end(), [&](const auto& l) { return l.second == node; }));
    }

    // A playing stream without a sink: ended at once when no sink is left,
    // else once the session manager had time to link it to another; the
    // time counts from the loss, whatever else the graph does meanwhile.
    void checkSink() {
        if (!active || streamGone || streamLinks() > 0) return disarmRelinkTimer();
        if (sinks.empty()) return endStream(StreamEnd::kDeviceWentAway);
        // A running timer is left alone. If the last link goes at 0 ms and another object vanishes
        // at 300 ms, the grace still ends at 500 ms.
        if (relinkPending) return;
        timespec grace = after(kRelinkGrace);
        // A null interval makes the timer fire once, and false makes the time relative to now.
        pw_loop_update_timer(events(), relinkTimer, &grace, nullptr, false);
        relinkPending = true;
    }

    void disarmRelinkTimer() {
        // A zero time disarms the timer. Clearing the flag as well lets the next loss start a full
        // grace period.
        timespec never{0, 0};
        if (relinkTimer) pw_loop_update_timer(events(), relinkTimer, &never, nullptr, false);
        relinkPending = false;
    }

    static void onRelinkTimeout(void* data, uint64_t) {
        auto* self = static_cast<Library*>(data);
        self->relinkPending = false;
        // Checks again when the timer fires, because activate() may have given up on the stream
        // while the timer was running. Here a remaining sink no longer helps: without a link the
        // stream ends.
        if (self->active && self->streamLinks() == 0) self->endStream(StreamEnd::kDeviceWentAway);
    }

    static void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
        auto* self = static_cast<Library*>(data);
        const char* mediaClass = props ? spa_dict_lookup(props, PW_KEY_MEDIA_CLASS) : nullptr;
        if (named(type, PW_TYPE_INTERFACE_Node) && named(mediaClass, "Audio/Sink")) self->sinks.push_back(id);
        // A new link can end the grace period, so it leads to checkSink(). A new sink alone does
        // not, as the stream is still unlinked until the session manager acts.
        if (named(type, PW_TYPE_INTERFACE_Link)) {
            self->links.emplace_back(id, idIn(props, PW_KEY_LINK_OUTPUT_NODE));
            self->checkSink();
        }
    }

    // The event carries no type, so the id is looked for in both lists. Both are updated before
    // checkSink(), which would otherwise still count the link or sink that has gone.
    static void onGlobalRemove(void* data, uint32_t id) {
        auto* self = static_cast<Library*>(data);
        std::erase(self->sinks, id);
        std::erase_if(self->links, [&](const auto& l) { return l.first == id; });
        self->checkSink();
    }

    static void onCoreInfo(void* data, const pw_core_info* info) {
        auto* self = static_cast<Library*>(data);
        if (const char* rate = info && info->props ? spa_dict_lookup(info->props, "default.clock.rate") : nullptr)
            self->reportedRate = std::strtod(rate, nullptr);
        self->signal();
    }

    static void onCoreDone(void* data, uint32_t id, int seq) {
        auto* self = static_cast<Library*>(data);
        // Answers to other requests are ignored; the signal that follows merely makes a waiter
        // test its condition again.
        if (id == PW_ID_CORE && seq == self->syncSeq) self->synced = true;
        self->signal();
    }

    static void onCoreError(void* data, uint32_t id, int, int res, const char*) {
        auto* self = static_cast<Library*>(data);
        // Only a broken pipe on the core itself means the connection is lost. coreLost is set
        // before endStream(), which then makes no further call on the stream; other errors just
        // wake the waiter.
        if (id == PW_ID_CORE && res == -EPIPE) {
            self->coreLost = true;
            self->endStream(StreamEnd::kServerWentAway);
        }
        self->signal();
    }

    static void onStreamState(void* data, pw_stream_state, pw_stream_state state, const char*) {
        auto* self = static_cast<Library*>(data);
        self->state = state;
        if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
            self->endStream(self->coreLost ? StreamEnd::kServerWentAway : StreamEnd::kDeviceWentAway);
        self->signal();
    }

    // The audio thread: the stream's time as the server last updated it.
    void noteTime(UInt32 frames) {
        // Converts to seconds through the length of one tick: at a rate of 1/48000, a delay of 960
        // becomes 0.02. A zero denominator means there is no timing yet, and the previous values
        // stay. The two stores are independent, so a reader may pair values from different
        // buffers.
        pw_time time{};
        if (pw_stream_get_time_n(stream, &time, sizeof time) < 0 || time.rate.denom == 0) return;
        const double tick = double(time.rate.num) / double(time.rate.denom);
        owner->reportedDelay_.store(double(time.delay) * tick, std::memory_order_relaxed);
        owner->reportedCycle_.store(double(frames) * tick, std::memory_order_relaxed);
    }

    // The audio thread: one buffer of whatever size the graph asks for. A
    // buffer to fill shows that the graph took the one before.
    static void onProcess(void* data) {
        auto* self = static_cast<Library*>(data);
        audio_thread::prepareOnce();
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream);
        if (!buffer) return;
        spa_data& out = buffer->buffer->datas[0];
        // A buffer without mapped memory goes back unfilled, so the stream keeps it in circulation
        // and the feed does not advance.
        if (!out.data) return (void)pw_stream_queue_buffer(self->stream, buffer);
        BlockFeed& feed = self->owner->feed_;
        feed.handedOver();
        UInt32 frames = out.maxsize / kStereoFloatBytesPerFrame;
        // The graph's request is capped by what the buffer holds: 65536 bytes are 8192 frames, so
        // a request for 1024 gives 1024. A request of 0 names no amount, and the whole buffer is
        // filled.
        if (buffer->requested) frames = UInt32(std::min<uint64_t>(frames, buffer->requested));
        auto* samples = static_cast<float*>(out.data);
        const UInt32 written = feed.feed(samples, frames);
        // Buffers are reused and may hold old samples, so what the feed did not write is zeroed.
        // With 256 of 1024 frames written, clearing starts at float 512 and covers 768 frames.
        std::memset(samples + std::size_t(written) * kStereoChannels, 0,
                    std::size_t(frames - written) * kStereoFloatBytesPerFrame);
        self->noteTime(frames);
        out.chunk->offset = 0;
        out.chunk->stride = kStereoFloatBytesPerFrame;
        // The size includes the silent part, so the graph gets the full amount even when the feed
        // ran short.
        out.chunk->size = frames * kStereoFloatBytesPerFrame;
        pw_stream_queue_buffer(self->stream, buffer);
    }

    // The listener keeps a pointer to this table, which therefore needs static storage. Events
    // left null are skipped by the library.
    static constexpr pw_core_events kCoreEvents = [] {
        pw_core_events events{};
        events.version = PW_VERSION_CORE_EVENTS;
        events.info = onCoreInfo;
        events.done = onCoreDone;
        events.error = onCoreError;
        return events;
    }();

    static constexpr pw_registry_events kRegistryEvents = [] {
        pw_registry_events events{};
        events.version = PW_VERSION_REGISTRY_EVENTS;
        events.global = onGlobal;
        events.global_remove = onGlobalRemove;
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

PipeWireConnection::PipeWireConnection() = default;

PipeWireConnection::~PipeWireConnection() { disconnect(); }

OSStatus PipeWireConnection::open(ServerStream& stream) {
    if (OSStatus status = connect()) return status;
    // The rate is fixed here for the feed and for later streams. A reconnect may update
    // clockRate_, but openStream() goes on using sampleRate_, which the feed was prepared for.
    sampleRate_ = clockRate_;
    blockFrames_ = engineBlockFrames(sampleRate_);
    feed_.prepare(blockFrames_, sampleRate_);
    if (OSStatus status = ensureStream()) return status;
    stream = {kDefaultOutput, sampleRate_, blockFrames_};
    return kAudioStatusOK;
}

OSStatus PipeWireConnection::attach(AudioDeviceIOProc proc, void* clientData, AudioDeviceID device) {
    if (OSStatus status = ensureStream()) return status;
    // Reached only with a usable stream, so a failure above leaves the feed's procedure unchanged.
    feed_.attach(proc, clientData, device);
    return kAudioStatusOK;
}

OSStatus PipeWireConnection::detach() {
    feed_.detach();
    return kAudioStatusOK;
}

// The lock is needed because the loop thread writes coreLost. A core exists only where a loop was
// made first, so there is a lock to take.
bool PipeWireConnection::connected() const {
    if (!pw_ || !pw_->core) return false;
    pw_->lock();
    const bool lost = pw_->coreLost;
    pw_->unlock();
    return !lost;
}

OSStatus PipeWireConnection::connect() {
    if (connected()) return kAudioStatusOK;
    // Clears away a lost connection, so that the new Library starts with fresh flags and empty
    // lists.
    disconnect();
    initLibraryOnce();
    pw_ = std::make_unique<Library>();
    Library& pw = *pw_;
    pw.owner = this;
    pw.loop = pw_thread_loop_new("binaural-pipewire", nullptr);
    if (!pw.loop || pw_thread_loop_start(pw.loop) < 0) return disconnect(), kAudioStatusUnspecified;
    // The loop's thread is already running, so the objects below are made under its lock.
    pw.lock();
    pw.context = pw_context_new(pw.events(),
                                pw_properties_new(PW_KEY_APP_NAME, kAppName, PW_KEY_APP_ID, kAppId,
                                                  PW_KEY_APP_ICON_NAME, kAppId, nullptr),
                                0);
    // Each step needs the one before it, so a non-null timer at the end proves that all of them
    // succeeded.
    if (pw.context) pw.core = pw_context_connect(pw.context, nullptr, 0);
    if (pw.core) pw.registry = pw_core_get_registry(pw.core, PW_VERSION_REGISTRY, 0);
    if (pw.registry) pw.relinkTimer = pw_loop_add_timer(pw.events(), &Library::onRelinkTimeout, &pw);
    if (!pw.relinkTimer) {
        // Stopping the loop joins its thread, which may need the lock to finish, so the lock is
        // released before disconnect().
        pw.unlock();
        disconnect();
        return kAudioStatusNotRunning;
    }
    pw_core_add_listener(pw.core, &pw.coreListener, &Library::kCoreEvents, &pw);
    pw_registry_add_listener(pw.registry, &pw.registryListener, &Library::kRegistryEvents, &pw);
    // Answered once the server sent the core's info and the registry's globals.
    pw.syncSeq = pw_core_sync(pw.core, PW_ID_CORE, 0);
    const OSStatus status = pw.waitFor([&] { return pw.synced; }, kConnectDeadline);
    if (pw.reportedRate > 0) clockRate_ = pw.reportedRate;
    pw.unlock();
    if (status != kAudioStatusOK) disconnect();
    return status;
}

OSStatus PipeWireConnection::ensureStream() {
    if (connected()) {
        pw_->lock();
        const bool ready = pw_->stream && !pw_->streamGone;
        pw_->unlock();
        if (ready) return kAudioStatusOK;
    }
    // With a live connection this returns at once and only the stream is replaced. After a lost
    // one, connect() has already closed the old stream and closeStream() finds nothing to do.
    if (OSStatus status = connect()) return status;
    closeStream();
    return openStream();
}

OSStatus PipeWireConnection::openStream() {
    Library& pw = *pw_;
    // Asks for a graph cycle of one engine block, written as a fraction of a second: 1024 frames
    // at 48000 Hz give "1024/48000".
    const std::string latency = std::to_string(blockFrames_) + "/" + std::to_string(unsigned(sampleRate_));
    // No target: the default sink, and whichever sink becomes the default.
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Music",
        PW_KEY_APP_NAME, kAppName, PW_KEY_APP_ID, kAppId, PW_KEY_APP_ICON_NAME, kAppId,
        PW_KEY_NODE_NAME, kAppId, PW_KEY_MEDIA_NAME, kAppName, PW_KEY_NODE_LATENCY, latency.c_str(), nullptr);

    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = unsigned(sampleRate_);
    info.channels = kStereoChannels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    // The format description is built inside these bytes, so they must last until
    // pw_stream_connect() has returned.
    uint8_t podBytes[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(podBytes, sizeof podBytes);
    const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};

    pw.lock();
    // The marks of the previous stream are reset under the lock, before a listener for the new one
    // can set them.
    endedWhilePlaying_.store(false, std::memory_order_release);
    pw.streamGone = pw.active = false;
    pw.state = PW_STREAM_STATE_UNCONNECTED;
    pw.stream = pw_stream_new(pw.core, kAppName, props);
    if (!pw.stream) return pw.unlock(), kAudioStatusUnspecified;
    pw_stream_add_listener(pw.stream, &pw.streamListener, &Library::kStreamEvents, &pw);
    // The stream connects inactive and settles in the paused state, which is what the wait below
    // looks for; activate() starts it. Mapped buffers give onProcess() its data pointer, and the
    // real-time flag runs it on the data thread.
    const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                       PW_STREAM_FLAG_RT_PROCESS | PW_STREAM_FLAG_INACTIVE);
    OSStatus status = pw_stream_connect(pw.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0
                          ? kAudioStatusUnspecified
                          : kAudioStatusOK;
    if (status == kAudioStatusOK)
        status = pw.waitFor([&] { return pw.state == PW_STREAM_STATE_PAUSED || pw.streamGone; }, kOpenDeadline);
    // The wait also succeeds when the stream has ended, so that case is told apart here.
    if (status == kAudioStatusOK && pw.streamGone) status = kAudioStatusNotRunning;
    pw.unlock();
    // A stream left behind after a timeout would look ready to ensureStream(), which tests only
    // that it exists and has not ended.
    if (status != kAudioStatusOK) closeStream();
    return status;
}

OSStatus PipeWireConnection::activate() {
    if (!pw_ || !pw_->stream) return kAudioStatusNotRunning;
    Library& pw = *pw_;
    pw.lock();
    OSStatus status = kAudioStatusOK;
    if (pw.coreLost || pw.streamGone) {
        status = kAudioStatusNotRunning;
    } else if (pw_stream_set_active(pw.stream, true) < 0) {
        status = kAudioStatusUnspecified;
    } else {
        // Set before waiting, because endStream() reports an ending only for an active stream and
        // one may come during the wait.
        pw.active = true;
        status = pw.waitFor([&] { return pw.state == PW_STREAM_STATE_STREAMING || pw.streamGone; },
                            kActivateDeadline);
        if (status == kAudioStatusOK && pw.streamGone) status = kAudioStatusNotRunning;
        // This may end the stream or start the grace period, yet the status stays OK: such an
        // ending is told through endedWhilePlaying_.
        if (status == kAudioStatusOK) pw.checkSink();  // playing where nothing listens ends now
    }
    // A timeout also lands here, and the stream is paused again so that it does not begin playing
    // after the caller was told it failed.
    if (status != kAudioStatusOK) {
        pw.active = false;
        if (pw.stream && !pw.coreLost) pw_stream_set_active(pw.stream, false);
    }
    pw.unlock();
    return status;
}

OSStatus PipeWireConnection::deactivate() {
    if (!pw_ || !pw_->stream) return kAudioStatusNotRunning;
    Library& pw = *pw_;
    pw.lock();
    // Cleared before the pause, so that links dropped because of it are not taken for a lost
    // device.
    pw.active = false;
    pw.disarmRelinkTimer();
    OSStatus status = kAudioStatusOK;
    if (pw.coreLost)
        status = kAudioStatusNotRunning;
    else if (!pw.streamGone && pw_stream_set_active(pw.stream, false) < 0)
        status = kAudioStatusUnspecified;
    pw.unlock();
    return status;
}

void PipeWireConnection::closeStream() {
    if (!pw_ || !pw_->stream) return;
    Library& pw = *pw_;
    pw.lock();
    pw.active = false;
    pw.disarmRelinkTimer();
    // Destroying the stream changes its state. With the listener removed first, onStreamState()
    // does not take this for an unexpected ending.
    spa_hook_remove(&pw.streamListener);
    pw_stream_destroy(pw.stream);  // disconnects; sends, never waits
    pw.stream = nullptr;
    pw.unlock();
}

void PipeWireConnection::disconnect() {
    if (!pw_) return;
    closeStream();
    Library& pw = *pw_;
    // Called without the lock, since it waits for the loop's thread to finish. The rest is then
    // released in reverse order of creation, and the null checks let connect() use this on a
    // half-built connection.
    if (pw.loop) pw_thread_loop_stop(pw.loop);  // from here on, no event runs
    if (pw.relinkTimer) pw_loop_destroy_source(pw.events(), pw.relinkTimer);
    if (pw.registry) {
        spa_hook_remove(&pw.registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(pw.registry));
    }
    if (pw.core) {
        spa_hook_remove(&pw.coreListener);
        pw_core_disconnect(pw.core);
    }
    if (pw.context) pw_context_destroy(pw.context);
    if (pw.loop) pw_thread_loop_destroy(pw.loop);
    // The listener hooks live inside Library, so it goes last, after the objects they were
    // attached to.
    pw_.reset();
}

}  // namespace pipewire_driver
