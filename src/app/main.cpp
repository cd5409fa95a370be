#include "ApplicationMain.h"
#include "SoundPath.h"
#include "WindowLaunch.h"

int main(int argc, char* argv[]) {
    SoundPath sound = chooseRealSoundPath();
    AudioHardwareInstallDriver(sound.driver.get());
    // The meter shows what the driver delivers.
    OutputLevels* levels = sound.driver.get();
    // A sequence file named on the command line opens in the Program section.
    return toolkit::ApplicationMain(argc, argv, kProgramName, [levels](const toolkit::Arguments& arguments) {
        return launchWindow(levels, arguments);
    });
}
