/*
 * Replaces the message handlers of ALSA and JACK with empty functions; call_once lets concurrent
 * callers return only once all three are set.
 */
#include "platform/audio/rtaudio/LibraryDiagnostics.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <mutex>

namespace {

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
void quietJack(const char*) {}

}  // namespace

void silenceLibraryDiagnostics() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(quietAlsa);
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
    });
}
