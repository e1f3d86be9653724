// MAIN_THREAD_REACTOR: the main thread's wait set ("MAIN_THREAD_REACTOR"
// for IMAIN_THREAD_REACTOR). A wait over all registered handles also waits
// for the thread's window messages and pumps them: to the window procedure,
// or, for the main window's mouse messages, straight to its mouse sink
// (merging a quick second tap into the first touch). Input queued before a
// DiscardPendingInput is dropped for the main window. The pump hands
// control back after the breakout delay, so timers and frames keep their
// pace under a flood of input. Once shut-down has begun, the queue is
// drained until WM_QUIT, which ends the main loop.
#pragma once

#include <cstdint>

#include "basic/wait_reactor.h"
#include "kvcore/interface/imain_thread_reactor.h"
#include "platform/window_types.h"

class MAIN_THREAD_REACTOR : public IMAIN_THREAD_REACTOR, public WAIT_REACTOR {
public:
    static constexpr uint32_t DEFAULT_BREAKOUT_DELAY_MS = 40;
    static constexpr uint32_t QUIT_DRAIN_PAUSE_MS = 5;

    MAIN_THREAD_REACTOR();
    ~MAIN_THREAD_REACTOR() override;

    WAIT_REACTOR* GetWaitReactor() override { return this; }
    // Reads the breakout delay at Startup and forgets the mouse sink at
    // CloseSignal (program director callbacks, filed at the first wait).
    void Init() override;
    void DiscardPendingInput() override;
    void SetQuitting(bool quitting) override;
    void SetMouseSink(MOUSE_SINK* sink) override;

    // "scheduler"/"message_pump_breakout_delay", default 40.
    void ReadBreakoutDelay();
    uint32_t GetBreakoutDelay() const { return breakoutDelay_; }
    bool IsQuitting() const { return quitting_; }

protected:
    uint32_t Wait(uint32_t n, uint32_t timeoutMs) override;

    // The message clock (the clock of MSG.time).
    virtual uint32_t Now();
    virtual void Pause(uint32_t ms);
    // Clears the running flag of the main thread's loop.
    virtual void StopLoop();

private:
    void RegisterPhaseCallbacks();
    void Pump(uint32_t start);
    // Empties the queue after a message while quitting, up to WM_QUIT.
    void DrainUntilQuit();
    bool IsStale(const platform::MSG& message);
    // True when the message went to the mouse sink.
    bool PreFilterMouse(const platform::MSG& message);
    bool HandleButtonUp(const platform::MSG& up);
    platform::HWND MainWindow() const;
    void ClearMouseSink() { sink_ = nullptr; }

    MOUSE_SINK* sink_ = nullptr;
    uint32_t breakoutDelay_ = DEFAULT_BREAKOUT_DELAY_MS;
    bool quitting_ = false;
    bool discard_ = false;
    uint32_t discardTime_ = 0;
    bool doubleTapRead_ = false;
    uint32_t doubleTapMs_ = 0;
    uint32_t doubleTapPx_ = 0;
    bool registrationPending_ = false;
};
