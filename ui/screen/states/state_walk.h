// The walks over a state and the states it extends, and the four
// operations built on them. A forward walk processes the deepest bases
// first and the state itself last; a reverse walk the state first. While a
// state is processed, the walk path holds the states that extend it, and a
// layer that any of them skips is left alone. A state already on the path
// (bases that extend each other) is not walked again. Each walk runs with
// the starting state as SELF.
#pragma once

class KVUI_STATE;

// Active flag on; every state of the forward walk shows its layers, then
// runs "init".
void ActivateStateWalk(KVUI_STATE& state);
// Active flag off; the reverse walk runs "done". The caller hides the
// layers.
void DeactivateStateWalk(KVUI_STATE& state);
// Enter count up; the forward walk tells the layers that their state was
// entered, then runs "enter".
void EnterStateWalk(KVUI_STATE& state);
// Enter count down (not below 0); the reverse walk runs "exit", then
// tells the layers that their state was left. The handlers run even for a
// state that was not entered.
void ExitStateWalk(KVUI_STATE& state);
