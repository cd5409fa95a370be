#include "ApplicationMain.h"
#include "RtAudioDriver.h"
#include "WindowLaunch.h"

int main(int argc, char* argv[]) {
    RtAudioDriver driver;  // the system's default output, opened at wake-up
    AudioHardwareInstallDriver(&driver);
    // The meter shows what the driver delivers.
    return toolkit::ApplicationMain(argc, argv, kProgramName, [&driver] { return launchWindow(&driver); });
}
