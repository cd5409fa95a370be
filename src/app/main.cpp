#include "platform/toolkit/ApplicationMain.h"
#include "app/desktop/SessionBusProbe.h"
#include "app/SoundPath.h"
#include "app/window/WindowLaunch.h"

int main(int argc, char* argv[]) {
    // First, while no other thread reads the environment: a session bus that
    // does not answer would hold Qt's first widget (its accessibility bridge
    // waits on the bus) and the media keys for good, so it is taken for none.
    session_bus::forgetIfSilent();
    SoundPath sound = chooseRealSoundPath();
    AudioHardwareInstallDriver(sound.driver.get());
    // The meter shows what the driver delivers; a hidden window asks it for a long buffer.
    SoundDriver* driver = sound.driver.get();
    // A sequence file named on the command line opens in the Program section.
    return toolkit::ApplicationMain(argc, argv, kProgramName, [driver](const toolkit::Arguments& arguments) {
        return launchWindow(driver, arguments);
    });
}
