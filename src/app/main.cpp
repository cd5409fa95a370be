#include "ApplicationMain.h"

#ifdef BINAURAL_HAVE_RTAUDIO
#include "RtAudioDriver.h"
#endif

int main(int argc, char* argv[]) {
#ifdef BINAURAL_HAVE_RTAUDIO
    RtAudioDriver driver;  // the system's default output, opened at wake-up
    AudioHardwareInstallDriver(&driver);
#endif
    return ApplicationMain(argc, argv);
}
