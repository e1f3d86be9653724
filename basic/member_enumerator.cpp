/*
 * Gives an empty text as the name, replacing what out held.
 */
#include "basic/member_enumerator.h"

#include "basic/kvstring.h"

void EMPTY_MEMBER_ENUMERATOR::GetName(CSTRING& out) { out = CSTRING(); }
