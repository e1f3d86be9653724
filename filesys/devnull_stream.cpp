/*
 * Supplies the fixed name under which the null stream reports itself.
 */
#include "filesys/devnull_stream.h"

WSTRING DEVNULL_STREAM::GetName() { return WSTRING::ConstructLiteral(u"DEVNULL"); }
