#pragma once
// The one object between the window and the tone engine. It keeps no values
// of its own: every parameter lives in a control of the window and in the
// engine, and the controller only reads controls and calls engine operations.
// The sleep timer's two timer handles are globals of its source file.

#include "Controls.h"

class Sinewave;

class SinewaveController : public Object {
public:
    // Outlets, connected when the window description is loaded.
    ValueControl* ampControl = nullptr;
    ValueControl* ampControlTwo = nullptr;
    DisplayField* ampField = nullptr;
    DisplayField* ampFieldTwo = nullptr;
    ValueControl* freqControl = nullptr;
    ValueControl* freqControlTwo = nullptr;
    DisplayField* freqField = nullptr;
    DisplayField* freqFieldTwo = nullptr;
    ValueControl* noiseControl = nullptr;
    DisplayField* noiseField = nullptr;
    Sinewave* oscillator = nullptr;
    ValueControl* panControl = nullptr;
    ValueControl* panControlTwo = nullptr;
    DisplayField* panField = nullptr;
    DisplayField* panFieldTwo = nullptr;
    IntegerField* timerDelay = nullptr;
    Button* startTrigger = nullptr;
    Button* pauseTrigger = nullptr;

    // Once, after every outlet is connected: opens the output device, brings
    // the window to the front and pushes every control's value to the engine.
    void awakeFromNib();

    // Play and stop; the engine's yes/no is not consulted.
    void run(Object* sender);
    void stop(Object* sender);

    // Value handlers: each reads its own control whoever the sender, shows the
    // value in its field and hands it to the engine (loudness and noise in
    // tenths of the engine's linear factor).
    void setAmp(Object* sender);
    void setAmpTwo(Object* sender);
    void setFreq(Object* sender);
    void setFreqTwo(Object* sender);
    void setNoise(Object* sender);
    void setPan(Object* sender);
    void setPanTwo(Object* sender);

    // The sleep timer: the two buttons' actions and the two timers' handlers.
    void timerStart(Object* sender);
    void timerPause(Object* sender);
    void doAlerm(Object* aTimer);
    void countDown(Object* aTimer);
};
