// Message queues. Every thread that uses this layer gets its own queue on
// first use: windows belong to the thread that created them, and messages
// for a window go to that thread's queue. A queue holds, in the order they
// are handed out:
//   1. messages sent from other threads (SendMessage): they are not
//      returned but run on the spot by PeekMessage, GetMessage and a
//      waiting SendMessage;
//   2. posted messages and input, first in, first out;
//   3. WM_QUIT once PostQuitMessage was called and nothing posted is left;
//   4. WM_PAINT for a shown window with an invalid area (it stays until
//      the window is validated by BeginPaint);
//   5. WM_TIMER for a timer that is due (one at a time per timer).
// The queue goes when its thread ends: messages still posted to it are
// dropped, senders waiting on it get 0, its windows and timers are gone.
#pragma once

#include <cstdint>

#include "platform/handle.h"
#include "platform/slots.h"
#include "platform/window_types.h"

namespace platform {

// PeekMessage flags.
constexpr uint32_t PM_NOREMOVE = 0x0000;
constexpr uint32_t PM_REMOVE = 0x0001;
constexpr uint32_t PM_NOYIELD = 0x0002;  // accepted, no effect

// What wakes a wait on the queue (the wake mask of MsgWaitForMultipleObjectsEx).
constexpr uint32_t QS_KEY = 0x0001;          // injected key messages
constexpr uint32_t QS_MOUSEMOVE = 0x0002;    // injected WM_MOUSEMOVE
constexpr uint32_t QS_MOUSEBUTTON = 0x0004;  // injected buttons and wheel
constexpr uint32_t QS_POSTMESSAGE = 0x0008;  // posted messages and WM_QUIT
constexpr uint32_t QS_TIMER = 0x0010;
constexpr uint32_t QS_PAINT = 0x0020;
constexpr uint32_t QS_SENDMESSAGE = 0x0040;
constexpr uint32_t QS_ALLINPUT = 0x007F;

// MsgWaitForMultipleObjectsEx flag: the queue counts while it holds a
// message of the wake mask, seen before or not. The only flag accepted.
constexpr uint32_t MWMO_INPUTAVAILABLE = 0x0004;

// The wait filter meaning "messages posted to no window" (thread messages).
HWND ThreadMessagesOnly();

// The window handle that stands for every top-level window of the process
// (all windows here are top-level), for PostMessage and SendMessage.
extern const HWND HWND_BROADCAST;

// The number of a named message: the same name (ASCII case ignored) gives
// the same number, from 0xC000 up, for the life of the process. 0 for a
// null or empty name, or when the 16384 numbers are used up.
uint32_t RegisterWindowMessage(const char16_t* name);

// Appends a message to the queue of the window's thread. `window` null
// posts to the calling thread's own queue; HWND_BROADCAST posts to every
// window (true also when there is none). False for a window that does not
// exist or a queue that has gone. A window of another program
// (published_windows.h) takes WM_CLOSE only.
bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Appends a message for no window to the queue of thread `threadId`. False
// when that thread has no queue.
bool PostThreadMessage(uint32_t threadId, uint32_t message, WPARAM wParam, LPARAM lParam);

// Runs the window's procedure and answers its result. On the window's own
// thread the procedure is called directly; from another thread the message
// is queued to the window's thread and the caller waits for the result,
// running messages sent to its own queue meanwhile. 0 for a window that
// does not exist, or when the window or its thread goes before answering.
// HWND_BROADCAST sends to every window in turn, from the top of the window
// order, and answers 0.
LRESULT SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Runs the messages sent to this thread, then looks for the first message
// (in the order above) for `window` (null: any window and none;
// ThreadMessagesOnly(): only messages for no window) whose number lies in
// [first, last] (both 0: any number). With PM_REMOVE it leaves the queue
// (WM_PAINT stays; a due timer starts its next period). False when there is
// none, for a window that does not exist or belongs to another thread, and
// for unknown flags.
bool PeekMessage(MSG* msg, HWND window, uint32_t first, uint32_t last, uint32_t flags);
// As PeekMessage with PM_REMOVE, but waits for a message. Answers 0 for
// WM_QUIT, -1 for a window that does not exist or belongs to another
// thread, else 1.
int GetMessage(MSG* msg, HWND window, uint32_t first, uint32_t last);

// For WM_KEYDOWN of a key that types a character (US layout, with the
// Shift, Caps Lock and Ctrl states of GetKeyState), posts WM_CHAR with that
// character and the key message's lParam to the same window. True for
// WM_KEYDOWN and WM_KEYUP, whether or not a character was posted.
bool TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window and answers its result. A
// WM_TIMER whose lParam is the procedure of that window's timer calls the
// timer procedure instead. 0 for a message for no window, or for a window
// that is gone or belongs to another thread.
LRESULT DispatchMessage(const MSG* msg);

// Asks the calling thread's queue to hand out WM_QUIT with `exitCode` once
// no posted message is left.
void PostQuitMessage(int exitCode);

// Starts or restarts a periodic timer of `window` (which must belong to
// the calling thread) with `id`, or, for `window` null, a thread timer with
// a new id. The period is clamped to 10 .. 0x7FFFFFFF ms. Answers the id,
// 0 on failure. Timers run on the message clock and keep their period
// across the wrap of its low 32 bits.
uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t periodMs, TIMERPROC procedure);
// Stops a timer of the calling thread; a WM_TIMER of it not yet handed out
// is not handed out. False when there is no such timer.
bool KillTimer(HWND window, uintptr_t id);

// Waits until one of `count` handles (0..64) is signalled, or the calling
// thread's queue holds a message of `wakeMask` (QS_*), or `timeoutMs`
// passed (INFINITE waits forever). Answers WAIT_OBJECT_0 + i for handle i
// (the lowest that is signalled, taken as WaitForMultipleObjects takes it),
// WAIT_OBJECT_0 + count for the queue, WAIT_ABANDONED_0 + i for an
// abandoned mutex, WAIT_TIMEOUT (258), or WAIT_FAILED for a bad handle,
// more than 64 handles or a flag other than MWMO_INPUTAVAILABLE. The queue
// is not emptied: PeekMessage takes the messages.
uint32_t MsgWaitForMultipleObjectsEx(uint32_t count, const HANDLE* handles, uint32_t timeoutMs, uint32_t wakeMask,
                                     uint32_t flags);

// State of a virtual key as of the key messages the calling thread took
// from its queue: bit 0x8000 down, bit 0x0001 toggled (flips at each press).
int16_t GetKeyState(uint32_t virtualKey);
// State of a virtual key as input arrives (before it is taken): 0x8000
// while down, else 0.
int16_t GetAsyncKeyState(uint32_t virtualKey);

uint64_t MessageTickCount64();
// The low 32 bits of MessageTickCount64: the clock of MSG.time.
uint32_t MessageTickCount();

}  // namespace platform
