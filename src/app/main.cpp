#include "ApplicationMain.h"
#include "RtAudioDriver.h"

int main(int argc, char* argv[]) {
    RtAudioDriver driver;  // the system's default output, opened at wake-up
    AudioHardwareInstallDriver(&driver);
    return ApplicationMain(argc, argv, &driver);  // the meter shows what the driver delivers
}
