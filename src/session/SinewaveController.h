#pragma once
// The one object between the window and the sound session. It keeps no
// values of its own: every parameter lives in a control of the window and in
// the session, and the controller only reads controls and calls the session's
// operations, which are the engine's. The sleep timer's two timer handles are
// globals of its source file.

#include "platform/toolkit/Controls.h"

class SoundSession;

class SinewaveController : public toolkit::Object {
public:
    // Outlets, connected when the window description is loaded.
    toolkit::ValueControl* ampControl = nullptr;
    toolkit::ValueControl* ampControlTwo = nullptr;
    toolkit::DisplayField* ampField = nullptr;
    toolkit::DisplayField* ampFieldTwo = nullptr;
    toolkit::ValueControl* freqControl = nullptr;
    toolkit::ValueControl* freqControlTwo = nullptr;
    toolkit::DisplayField* freqField = nullptr;
    toolkit::DisplayField* freqFieldTwo = nullptr;
    toolkit::ValueControl* noiseControl = nullptr;
    toolkit::DisplayField* noiseField = nullptr;
    SoundSession* oscillator = nullptr;
    toolkit::ValueControl* panControl = nullptr;
    toolkit::ValueControl* panControlTwo = nullptr;
    toolkit::DisplayField* panField = nullptr;
    toolkit::DisplayField* panFieldTwo = nullptr;
    toolkit::IntegerField* timerDelay = nullptr;
    toolkit::Button* startTrigger = nullptr;
    toolkit::Button* pauseTrigger = nullptr;

    // Once, after every outlet is connected: opens the output device, brings
    // the window to the front and pushes every control's value to the session.
    void awakeFromNib();

    // Play and stop. Whether the session managed is not asked: a start that
    // fails leaves nothing playing, and the window has nothing to show for it.
    void run(toolkit::Object* sender);
    void stop(toolkit::Object* sender);

    // Value handlers: each reads its own control whoever the sender, shows the
    // value in its field and hands it to the session (loudness and noise in
    // tenths of the engine's linear factor).
    void setAmp(toolkit::Object* sender);
    void setAmpTwo(toolkit::Object* sender);
    void setFreq(toolkit::Object* sender);
    void setFreqTwo(toolkit::Object* sender);
    void setNoise(toolkit::Object* sender);
    void setPan(toolkit::Object* sender);
    void setPanTwo(toolkit::Object* sender);

    // The sleep timer: the two buttons' actions and the two timers' handlers.
    void timerStart(toolkit::Object* sender);
    void timerPause(toolkit::Object* sender);
    void doAlerm(toolkit::Object* aTimer);
    void countDown(toolkit::Object* aTimer);
};
