// The process-wide list of received command lines (COMMAND_LINE objects in
// arrival order, owned by the list): made empty by the application object
// at PreInit and freed by its Cleanup. While it does not exist, a command
// line that arrives is not kept. Main thread only.
#pragma once

class PTRARRAY;

// The list, or null while there is none.
PTRARRAY* GetReceivedCommandLines();
// Makes a new empty list (an existing one is freed first).
void CreateReceivedCommandLines();
// Frees the list with its command lines.
void FreeReceivedCommandLines();
